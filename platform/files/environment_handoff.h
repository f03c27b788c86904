#pragma once

// Internal: how a process the stand-in starts receives what Windows would
// hand it. Its real environment carries the stand-in table, with PATH
// holding only the host folders of Path (so host tools still run) and the
// whole Windows Path in J82_WINDOWS_PATH; J82_COMMAND_LINE holds its Windows
// command line. Neither of the two internal variables enters the child's
// table.
#include <string>
#include <utility>
#include <vector>

namespace platform::files {

inline constexpr const char* kHandedPathVariable = "J82_WINDOWS_PATH";
inline constexpr const char* kCommandLineVariable = "J82_COMMAND_LINE";
// Set by the service manager in the process it starts for a service: the
// service's name, then a tab, then the start arguments as a command line.
inline constexpr const char* kServiceStartVariable = "J82_SERVICE_START";

// The real environment ("NAME=value" in UTF-8) of a child: the given
// Windows variables, the system root and clock scale of this process, and
// the child's command line.
std::vector<std::string> ChildEnvironment(const std::vector<std::pair<std::u16string, std::u16string>>& variables,
                                          const std::u16string& commandLine);

}  // namespace platform::files
