#include "tests/hal_service/hal_program.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/files/files.h"
#include "platform/files/windows_path.h"
#include "platform/registry/registry.h"
#include "platform/sync/sync.h"
#include "tests/common/program_folder.h"

namespace j82test {

std::u16string InstallHalProgram(const std::u16string& folder, const std::u16string& fileName)
{
    const std::u16string program = folder + fileName;
    std::error_code error;
    std::filesystem::create_directories(platform::HostPathOf(folder), error);
    std::filesystem::create_symlink(ProgramFolder() + "/J82HQ", platform::HostPathOf(program), error);
    return program;
}

DWORD RunHalProgram(const std::u16string& program, const std::u16string& arguments)
{
    std::u16string line = u"\"" + program + u"\" " + arguments;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &started)) {
        return 0xFFFFFFFFu;
    }
    DWORD code = 0xFFFFFFFEu;
    if (WaitForSingleObject(started.hProcess, 20000) == WAIT_OBJECT_0) GetExitCodeProcess(started.hProcess, &code);
    CloseHandle(started.hProcess);
    CloseHandle(started.hThread);
    return code;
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
        RegSetValueExW(key, name.empty() ? nullptr : name.c_str(), 0, REG_SZ,
                       reinterpret_cast<const BYTE*>(text.c_str()), static_cast<DWORD>((text.size() + 1) * 2));
    }
    RegCloseKey(key);
}

}  // namespace j82test
