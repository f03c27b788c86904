// j82-hal-install: installs the HAL into the system root for one device
// key, as the scanner's installation does:
//   1. RasterBuffers.so and J82IP.so (beside this program) register
//      themselves (DllRegisterServer);
//   2. J82LD.so is copied into the driver folder;
//   3. J82HQ is linked into the driver folder as J82HQ_NNNN_D.exe (NNNN the
//      device key, D the instance) and run with -RegServer (a COM local
//      server, started by COM when a client creates its class) or -Service
//      (a service of the system root's service manager, which COM starts).
// It prints the instance's name (J82HQ_NNNN_D), which is also the name of
// its service.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/base/system_messages.h"
#include "platform/base/wide_string.h"
#include "platform/files/modules.h"
#include "platform/files/processes.h"
#include "platform/files/windows_path.h"
#include "platform/registry/registry.h"
#include "platform/sync/sync.h"
#include "sim/system_root_check.h"
#include "support/utilities/program_folders.h"

namespace {

// Each installed device has a numbered subkey here, and FirstDeviceKey looks through them.
constexpr const char16_t* kImageClassKey =
    u"SYSTEM\\CurrentControlSet\\Control\\Class\\{6bdd1fc6-810f-11d0-bec7-08002be2092f}";
// Half a minute for the HAL program to register itself, after which RunProgram gives up waiting.
constexpr DWORD kRegistrationWaitMs = 30000;

struct Options {
    // Passed on to J82HQ with a "-" in front, so the text must be exactly the switch that program
    // takes.
    std::string mode = "RegServer";
    int instance = 0;
    std::string deviceKey;  // empty: the first with a SymbolicName
};

int Usage()
{
    std::fputs(
        "usage: j82-hal-install [--switch RegServer|Service] [--instance D] [--device-key NNNN]\n"
        "  --switch      how the HAL service instance is registered: RegServer, a COM\n"
        "                local server that COM starts (default); Service, a service of\n"
        "                the system root that COM starts through the service manager\n"
        "  --instance    the instance digit D, 0 to 9 (default 0)\n"
        "  --device-key  the scanner's device key NNNN (default: the first installed)\n",
        stderr);
    return 2;
}

// Reads the arguments in pairs of name and value, so a name without a value is refused. A bad
// value for a known name ends in the same refusal as an unknown name: "--instance 12" fails
// because only one digit is taken. An option given twice keeps its last value.
bool ParseOptions(int argc, char** argv, Options& options)
{
    for (int i = 1; i < argc; i += 2) {
        if (i + 1 >= argc) return false;
        const std::string name = argv[i];
        const std::string value = argv[i + 1];
        if (name == "--switch" && (value == "RegServer" || value == "Service")) {
            options.mode = value;
        } else if (name == "--instance" && value.size() == 1 && value[0] >= '0' && value[0] <= '9') {
            options.instance = value[0] - '0';
        } else if (name == "--device-key" && value.size() == 4 &&
                   value.find_first_not_of("0123456789") == std::string::npos) {
            options.deviceKey = value;
        } else {
            return false;
        }
    }
    return true;
}

// Asks the system for the running program's file instead of using argv[0], so the libraries beside
// it are found from whatever folder it is started. Falls back to the current folder when the link
// cannot be read.
std::string ProgramFolder()
{
    char buffer[4096];
    // readlink writes no terminating zero, so one byte is held back for it.
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) return ".";
    buffer[n] = 0;
    return std::filesystem::path(buffer).parent_path().string();
}

// The first device key (four digits) of the image class that names its
// device.
std::u16string FirstDeviceKey()
{
    HKEY classKey = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kImageClassKey, 0, KEY_READ, &classKey) != ERROR_SUCCESS) return u"";
    std::u16string found;
    // Ends at the first match or when the enumeration reports no further key. Subkeys with other
    // names, or that cannot be opened, are passed over, and an empty result means no device was
    // found.
    for (DWORD index = 0; found.empty(); ++index) {
        WCHAR name[256];
        // Goes in as the buffer's capacity and comes back as the name's length, so it must be set
        // anew for each key.
        DWORD length = 256;
        if (RegEnumKeyExW(classKey, index, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        HKEY key = nullptr;
        const std::u16string number(name, length);
        if (number.size() != 4 || number.find_first_not_of(u"0123456789") != std::u16string::npos) continue;
        if (RegOpenKeyExW(classKey, name, 0, KEY_READ, &key) != ERROR_SUCCESS) continue;
        // With no buffers given, this only asks whether the value exists.
        if (RegQueryValueExW(key, u"SymbolicName", nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS) {
            found = number;
        }
        RegCloseKey(key);
    }
    RegCloseKey(classKey);
    return found;
}

// Loads the library and calls its own registration function. A library without that entry point
// yields E_NOTIMPL. The call must be over before FreeLibrary, since the function's code goes away
// with the module.
HRESULT RegisterLibrary(const std::string& file)
{
    HMODULE module = LoadLibraryW(platform::Widen(file).c_str());
    if (module == nullptr) return HRESULT_FROM_WIN32(GetLastError());
    auto entry = reinterpret_cast<HRESULT (*)()>(GetProcAddress(module, "DllRegisterServer"));
    const HRESULT hr = entry != nullptr ? entry() : E_NOTIMPL;
    FreeLibrary(module);
    return hr;
}

// Returns the program's exit code, or one of two marker values that Describe turns into words:
// 0xFFFFFFFF when it could not be started and 0xFFFFFFFE when it did not end in time.
DWORD RunProgram(const std::u16string& program, const std::u16string& arguments)
{
    // The quotes keep a path with spaces in one piece. The line is a local string because
    // CreateProcessW takes a writable buffer.
    std::u16string line = u"\"" + program + u"\" " + arguments;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &started)) {
        return 0xFFFFFFFFu;
    }
    // Stays in place when the wait runs out. The program is then not stopped; only the handles to
    // it are closed.
    DWORD code = 0xFFFFFFFEu;
    if (WaitForSingleObject(started.hProcess, kRegistrationWaitMs) == WAIT_OBJECT_0) {
        GetExitCodeProcess(started.hProcess, &code);
    }
    CloseHandle(started.hProcess);
    CloseHandle(started.hThread);
    return code;
}

int Fail(const std::string& message)
{
    std::fprintf(stderr, "j82-hal-install: %s\n", message.c_str());
    return 1;
}

// A failed registration's code with the system's text for it (a full disk
// says so in words).
std::string Describe(DWORD code)
{
    if (code == 0xFFFFFFFFu) return "it could not be started";
    if (code == 0xFFFFFFFEu) return "it did not end in time";
    return platform::DescribeSystemCode(code);
}

}  // namespace

int main(int argc, char** argv)
{
    Options options;
    if (!ParseOptions(argc, argv, options)) return Usage();
    // Checked before the first registry access, so a problem with the system root is reported as
    // such and not as a missing scanner.
    if (const std::string problem = sim::SystemRootProblem(); !problem.empty()) return Fail(problem);
    const std::string here = ProgramFolder();
    const std::u16string deviceKey = options.deviceKey.empty() ? FirstDeviceKey() : platform::Widen(options.deviceKey);
    // A key from the command line already has four digits, so this catches the empty result of the
    // search.
    if (deviceKey.size() != 4) return Fail("no scanner is installed (j82-sim install puts one in)");

    for (const char* library : {"RasterBuffers.so", "J82IP.so"}) {
        const HRESULT hr = RegisterLibrary(here + "/" + library);
        // Anything but S_OK stops the installation, other success codes included. Steps already
        // done are not undone.
        if (hr != S_OK)
            return Fail(std::string("cannot register ") + library + ": " + Describe(static_cast<DWORD>(hr)));
    }

    std::u16string folder;
    if (!GetCommonFilesFolder(folder) || !CreateDirectoryTree(folder, false)) {
        return Fail("the driver folder cannot be made");
    }
    std::error_code error;
    // File names are appended to the folder without a separator, so its text must end in one.
    // Overwriting lets a repeated installation replace the earlier copy.
    std::filesystem::copy_file(here + "/J82LD.so", platform::HostPathOf(folder + u"J82LD.so"),
                               std::filesystem::copy_options::overwrite_existing, error);
    if (error) return Fail("cannot copy J82LD.so into the driver folder: " + error.message());
    // Device key 0003 with instance 1 gives J82HQ_0003_1.
    const std::u16string name = u"J82HQ_" + deviceKey + u"_" + platform::Widen(std::to_string(options.instance));
    const std::u16string program = folder + name + u".exe";
    const std::filesystem::path programFile = platform::HostPathOf(program);
    // A link cannot be created over an existing name, so the one from an earlier installation goes
    // first. A missing file is no error here, and a failed removal shows up when the link is made.
    std::filesystem::remove(programFile, error);
    std::filesystem::create_symlink(here + "/J82HQ", programFile, error);
    if (error) return Fail("cannot put J82HQ into the driver folder: " + error.message());
    // Started through the link, not the file beside this program, so J82HQ runs under the
    // instance's name when it registers.
    const DWORD code = RunProgram(program, u"-" + platform::Widen(options.mode));
    if (code != 0) return Fail(platform::Utf16ToUtf8(program) + " -" + options.mode + " failed: " + Describe(code));
    // The name goes to standard output and failures to standard error, so a script can capture the
    // name alone.
    std::printf("%s\n", platform::Utf16ToUtf8(name).c_str());
    return 0;
}
