#pragma once

// J82HQ as the tests run it: linked into the driver folder of the test's
// system root under an instance name beside the driver library, run with a
// switch and waited for, or found among the processes of the root
// (tests/common/root_processes.h). Any other program is run by its command
// line the same way.
#include <string>
#include <utility>
#include <vector>

#include "platform/windows.h"
#include "tests/common/root_processes.h"

namespace j82test {

// The driver folder's Windows path ("C:\...\Common Files\Lumexa\").
std::u16string DriverFolderPath();
// Copies a built library into a Windows folder under a name.
void InstallModule(const char* builtName, const std::u16string& folder, const char* installedName);

// Links the built J82HQ into the Windows folder (ending in a backslash)
// under the file name; its Windows path.
std::u16string InstallHalProgram(const std::u16string& folder, const std::u16string& fileName);

// Runs the command line and waits for the program's end (waitMs of real time
// at most, whatever the test's clock: the program runs at that clock too);
// its exit code, 0xFFFFFFFF when it did not start, 0xFFFFFFFE when it did
// not end.
DWORD RunCommandLine(std::u16string commandLine, DWORD waitMs = 20000);

// Runs the program with the arguments, as RunCommandLine.
DWORD RunHalProgram(const std::u16string& program, const std::u16string& arguments);

// Writes string values into HKLM\path (created when missing).
void WriteMachineStrings(const std::u16string& path,
                         const std::vector<std::pair<std::u16string, std::u16string>>& values);

}  // namespace j82test
