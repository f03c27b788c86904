#pragma once

// J82HQ as the tests run it: linked into a Windows folder of the test's
// system root under an instance name, run with a switch and waited for, or
// found among the processes of the root.
#include <functional>
#include <string>
#include <vector>

#include "platform/windows.h"

namespace j82test {

// The processes of this test's system root whose command line names the
// program (suites running in parallel start the same program in roots of
// their own).
std::vector<int> ProcessesOf(const std::string& program);

// Polls until done or ms pass; whether it got done.
bool WaitUntil(const std::function<bool()>& done, int ms = 10000);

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
