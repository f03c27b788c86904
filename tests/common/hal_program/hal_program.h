#pragma once

// J82HQ as the tests run it: linked into a Windows folder of the test's
// system root under an instance name, run with a switch and waited for, or
// found among the processes of the root (tests/common/root_processes.h).
#include <functional>
#include <string>
#include <vector>

#include "platform/windows.h"
#include "tests/common/root_processes.h"

namespace j82test {

// Links the built J82HQ into the Windows folder (ending in a backslash)
// under the file name; its Windows path.
std::u16string InstallHalProgram(const std::u16string& folder, const std::u16string& fileName);

// Runs the program with the arguments and waits for its end (20 s at most);
// its exit code, 0xFFFFFFFF when it did not start, 0xFFFFFFFE when it did
// not end.
DWORD RunHalProgram(const std::u16string& program, const std::u16string& arguments);

// Writes string values into HKLM\path (created when missing).
void WriteMachineStrings(const std::u16string& path,
                         const std::vector<std::pair<std::u16string, std::u16string>>& values);

}  // namespace j82test
