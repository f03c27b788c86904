#pragma once

// Internal: starting a process with variables of the stand-in's own
// hand-off ("NAME=value", UTF-8) in its real environment, out of its Windows
// table (environment_handoff.h).
#include <string>
#include <vector>

#include "platform/base/win_types.h"
#include "platform/files/processes.h"

namespace platform::files {

BOOL CreateProcessWithHandoff(LPWSTR commandLine, const std::vector<std::string>& handoff,
                              LPPROCESS_INFORMATION processInformation, DWORD creationFlags = 0);

}  // namespace platform::files
