/*
 * Puts the HAL program into a test's system root, runs it and finds its processes there. A test
 * normally links the program first and hands the returned Windows path to the runner, which goes
 * through CreateProcessW. The process search reads the host's /proc instead and ties a process to
 * its test by the J82_SYSROOT value it was started with. Errors while linking or writing the
 * registry are not returned, so they surface only in a later step.
 */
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

std::vector<int> ProcessesOf(const std::string& program)
{
    const char* root = std::getenv("J82_SYSROOT");
    // The whole entry is compared, so a root /tmp/a does not match a process running in /tmp/ab.
    const std::string rootEntry = std::string("J82_SYSROOT=") + (root != nullptr ? root : "");
    std::vector<int> found;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        // Only folders with purely numeric names are processes; this also keeps stoi below from
        // throwing on names such as "self".
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream file(entry.path() / "cmdline");
        std::string line((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        if (line.find(program) == std::string::npos) continue;
        std::ifstream environment(entry.path() / "environ");
        std::string variables((std::istreambuf_iterator<char>(environment)), std::istreambuf_iterator<char>());
        bool inRoot = false;
        // Entries end in a NUL: for "A=1\0B=2\0" the first ends at 3, the next starts at 4, and
        // the loop stops at 8, the size.
        for (std::size_t at = 0; at < variables.size();) {
            const std::size_t end = variables.find('\0', at);
            const std::string variable = variables.substr(at, end == std::string::npos ? std::string::npos : end - at);
            if (variable == rootEntry) inRoot = true;
            if (end == std::string::npos) break;
            at = end + 1;
        }
        if (inRoot) found.push_back(std::stoi(name));
    }
    return found;
}

bool WaitUntil(const std::function<bool()>& done, int ms)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        // Tested only after done() has failed, so even ms = 0 gives the condition one try.
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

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
    // No application name is passed, so CreateProcessW takes the program from this line; the
    // quotes keep a path with blanks whole. The line must be a writable buffer.
    std::u16string line = u"\"" + program + u"\" " + arguments;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &started)) {
        return 0xFFFFFFFFu;
    }
    // Stays as the result when the wait times out; the process is then left running.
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
        // An empty name writes the key's default value. The size is in bytes with the terminator:
        // "abc" gives (3 + 1) * 2 = 8.
        RegSetValueExW(key, name.empty() ? nullptr : name.c_str(), 0, REG_SZ,
                       reinterpret_cast<const BYTE*>(text.c_str()), static_cast<DWORD>((text.size() + 1) * 2));
    }
    RegCloseKey(key);
}

}  // namespace j82test
