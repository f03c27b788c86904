/*
 * Puts programs and libraries into the test's system root and runs them through the platform's
 * process calls. Installing turns a Windows path into a host path and fills it from the built
 * program folder, by copy for a library and by link for J82HQ. RunHalProgram only builds a command
 * line; the waiting and the exit codes come from RunCommandLine.
 */
#include "tests/common/hal_program/hal_program.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/base/wide_string.h"
#include "platform/files/files.h"
#include "platform/files/windows_path.h"
#include "platform/registry/registry.h"
#include "platform/sync/sync.h"
#include "support/utilities/program_folders.h"
#include "tests/common/program_folder.h"
#include "tests/common/scoped_time_scale.h"

namespace j82test {

std::u16string DriverFolderPath()
{
    std::u16string folder;
    EXPECT_TRUE(GetCommonFilesFolder(folder));
    return folder;
}

void InstallModule(const char* builtName, const std::u16string& folder, const char* installedName)
{
    const std::filesystem::path target = platform::HostPathOf(folder + platform::Widen(installedName));
    std::filesystem::create_directories(target.parent_path());
    std::filesystem::copy_file(ProgramFolder() + "/" + builtName, target,
                               std::filesystem::copy_options::overwrite_existing);
}

std::u16string InstallHalProgram(const std::u16string& folder, const std::u16string& fileName)
{
    const std::u16string program = folder + fileName;
    // With an error code these calls do not throw, so a link already in place stays and its path
    // is still returned.
    std::error_code error;
    std::filesystem::create_directories(platform::HostPathOf(folder), error);
    std::filesystem::create_symlink(ProgramFolder() + "/J82HQ", platform::HostPathOf(program), error);
    return program;
}

// The command line is taken by value because CreateProcessW wants a buffer it may write to.
DWORD RunCommandLine(std::u16string commandLine, DWORD waitMs)
{
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &started)) {
        return 0xFFFFFFFFu;
    }
    // Keeps this value when the wait runs out, which tells the caller that no exit code was read.
    DWORD code = 0xFFFFFFFEu;
    if (WaitForSingleObject(started.hProcess, RealTimeWait(waitMs)) == WAIT_OBJECT_0)
        GetExitCodeProcess(started.hProcess, &code);
    CloseHandle(started.hProcess);
    CloseHandle(started.hThread);
    return code;
}

DWORD RunHalProgram(const std::u16string& program, const std::u16string& arguments)
{
    // The quotes keep a path with blanks together as the program's name.
    return RunCommandLine(u"\"" + program + u"\" " + arguments);
}

void WriteMachineStrings(const std::u16string& path,
                         const std::vector<std::pair<std::u16string, std::u16string>>& values)
{
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
        ERROR_SUCCESS) {
        return;
    }
    for (const auto& [name, text] : values) {
        // An empty name writes the key's default value. The size is in bytes and counts the
        // closing null, so a text of 3 characters takes 8.
        RegSetValueExW(key, name.empty() ? nullptr : name.c_str(), 0, REG_SZ,
                       reinterpret_cast<const BYTE*>(text.c_str()), static_cast<DWORD>((text.size() + 1) * 2));
    }
    RegCloseKey(key);
}

}  // namespace j82test
