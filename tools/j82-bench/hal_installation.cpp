#include "tools/j82-bench/hal_installation.h"

#include <unistd.h>

#include <climits>
#include <filesystem>

#include "hal/service/j82hq/instance_selection.h"
#include "platform/base/wide_string.h"
#include "platform/files/modules.h"
#include "platform/files/processes.h"
#include "platform/files/windows_path.h"
#include "platform/registry/registry.h"
#include "platform/sync/sync.h"
#include "support/utilities/program_folders.h"

namespace j82bench {
namespace {

constexpr const char16_t* kServiceProgram = u"J82HQ_0001_0.exe";
constexpr DWORD kRegisterWaitMs = 30000;

std::string ProgramFolder()
{
    char buffer[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) return ".";
    const std::string path(buffer, static_cast<size_t>(n));
    return path.substr(0, path.rfind('/'));
}

bool RunAndWait(std::u16string line, std::string& error)
{
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &started)) {
        error = "cannot start " + platform::Narrow(line);
        return false;
    }
    const DWORD waited = WaitForSingleObject(started.hProcess, kRegisterWaitMs);
    DWORD code = 1;
    GetExitCodeProcess(started.hProcess, &code);
    CloseHandle(started.hProcess);
    CloseHandle(started.hThread);
    if (waited != WAIT_OBJECT_0 || code != 0) {
        error = platform::Narrow(line) + " failed (exit " + std::to_string(code) + ")";
        return false;
    }
    return true;
}

HMODULE Register(const std::string& file, std::string& error)
{
    HMODULE module = LoadLibraryW(platform::Widen(file).c_str());
    auto entry = module != nullptr ? reinterpret_cast<HRESULT (*)()>(GetProcAddress(module, "DllRegisterServer"))
                                   : nullptr;
    if (entry == nullptr || FAILED(entry())) {
        error = "cannot register " + file;
        if (module != nullptr) FreeLibrary(module);
        return nullptr;
    }
    return module;
}

}  // namespace

HalInstallation::~HalInstallation()
{
    if (m_inProc != nullptr) FreeLibrary(m_inProc);
    if (m_rasterBuffers != nullptr) FreeLibrary(m_rasterBuffers);
}

bool HalInstallation::Install(const sim::InstalledDevice& device, std::string& error)
{
    std::u16string folder;
    if (!GetCommonFilesFolder(folder)) {
        error = "no driver folder in the system root";
        return false;
    }
    const std::string programs = ProgramFolder();
    std::error_code failed;
    const std::filesystem::path driver = platform::HostPathOf(folder + u"J82LD.so");
    std::filesystem::create_directories(driver.parent_path(), failed);
    std::filesystem::copy_file(programs + "/J82LD.so", driver, std::filesystem::copy_options::overwrite_existing,
                               failed);
    const std::u16string program = folder + kServiceProgram;
    std::filesystem::remove(platform::HostPathOf(program), failed);
    std::filesystem::create_symlink(programs + "/J82HQ", platform::HostPathOf(program), failed);
    if (failed) {
        error = "cannot install the driver and J82HQ: " + failed.message();
        return false;
    }
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, HalDeviceKeyPath(u"0001").c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                        &key, nullptr) != ERROR_SUCCESS) {
        error = "cannot make the device key";
        return false;
    }
    const std::u16string& symbolic = device.InterfacePath();
    RegSetValueExW(key, u"SymbolicName", 0, REG_SZ, reinterpret_cast<const BYTE*>(symbolic.c_str()),
                   static_cast<DWORD>((symbolic.size() + 1) * sizeof(char16_t)));
    RegCloseKey(key);
    if (!RunAndWait(u"\"" + program + u"\" -RegServer", error)) return false;
    m_rasterBuffers = Register(programs + "/RasterBuffers.so", error);
    if (m_rasterBuffers == nullptr) return false;
    m_inProc = Register(programs + "/J82IP.so", error);
    return m_inProc != nullptr;
}

}  // namespace j82bench
