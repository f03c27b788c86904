/*
 * Sets up the HAL programs on this machine from the files beside the running executable. Install
 * copies the driver, links the service under a name made from the scanner's key, has the service
 * register itself, and then loads and registers the two in-process libraries. It stops at the
 * first failure without undoing earlier steps; the libraries stay loaded until the destructor.
 */
#include "tools/j82-bench/hal_installation.h"

#include <unistd.h>

#include <climits>
#include <filesystem>

#include "platform/base/wide_string.h"
#include "platform/files/modules.h"
#include "platform/files/processes.h"
#include "platform/files/windows_path.h"
#include "platform/sync/sync.h"
#include "support/utilities/program_folders.h"

namespace j82bench {
namespace {

constexpr DWORD kRegisterWaitMs = 30000;

std::string ProgramFolder()
{
    char buffer[PATH_MAX];
    // readlink adds no terminator, so the returned length bounds the string. On failure the
    // current directory is used.
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) return ".";
    const std::string path(buffer, static_cast<size_t>(n));
    return path.substr(0, path.rfind('/'));
}

// Takes the line by value because CreateProcessW wants a command line it may write to.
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
    // Starts as a failure, so an exit code that cannot be read is not mistaken for success. A wait
    // that runs out fails whatever the code.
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

// On success the library stays loaded and the caller owns the handle; on failure it is freed here
// if it was loaded at all.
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

bool HalInstallation::Install(const SimulatorProcess& device, std::string& error)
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
    // Reports through the same error object as the line above, so a folder that could not be
    // created shows up as the copy's failure.
    std::filesystem::copy_file(programs + "/J82LD.so", driver, std::filesystem::copy_options::overwrite_existing,
                               failed);
    if (failed) {
        error = "cannot install the driver: " + failed.message();
        return false;
    }
    // The instance of the scanner's own device key, which holds its
    // friendly name and interface path as the installation leaves them.
    const std::u16string& driverKey = device.DriverKeyName();
    // Takes what follows the last backslash: a key ending in \0003 gives the program name
    // J82HQ_0003_0.exe.
    const std::u16string number = driverKey.substr(driverKey.rfind(u'\\') + 1);
    const std::u16string program = folder + u"J82HQ_" + number + u"_0.exe";
    // create_symlink fails if the name exists, so an earlier link has to go first. Removing a name
    // that is not there is no error.
    std::filesystem::remove(platform::HostPathOf(program), failed);
    std::filesystem::create_symlink(programs + "/J82HQ", platform::HostPathOf(program), failed);
    if (failed) {
        error = "cannot install J82HQ: " + failed.message();
        return false;
    }
    // The quotes keep a folder with spaces in its name from splitting the program's path.
    if (!RunAndWait(u"\"" + program + u"\" -RegServer", error)) return false;
    m_rasterBuffers = Register(programs + "/RasterBuffers.so", error);
    if (m_rasterBuffers == nullptr) return false;
    m_inProc = Register(programs + "/J82IP.so", error);
    // If this one fails, m_rasterBuffers stays set and the destructor frees it.
    return m_inProc != nullptr;
}

}  // namespace j82bench
