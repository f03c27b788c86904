/*
 * Deletes leftover HAL programs and TWAIN data sources when the arriving device is root-enumerated
 * or has the USB vendor and product of the running instance. The name of the running program's
 * folder supplies the folders and file patterns to search. The registry then decides about the
 * candidates: a file whose path a device key holds stays. A stale program has its service stopped
 * and its registration dealt with before its file is deleted, while a stale data source is just
 * deleted with its .dll.
 */
#include "hal/service/stale_installations.h"

#include <vector>

#include "hal/service/usb_serial_number.h"
#include "platform/files/files.h"
#include "platform/registry/registry.h"
#include "platform/services/services.h"
#include "platform/sync/sync.h"
#include "support/logging/log_client.h"
#include "support/utilities/service_utils.h"

namespace {

// The removal logs as the scanner object that runs it.
class StaleInstallationLog {
    J82_LOG_CLIENT_METHODS(u"CPYRHALScannerBase Interface")
};

// The logging macros need an object to log through; the free functions here share this one, built
// at first use.
StaleInstallationLog& TheLog()
{
    static StaleInstallationLog log;
    return log;
}

#define LOG_ERROR_MSG_FREE(...) LOG_ERROR_OF(&TheLog(), __VA_ARGS__)

const std::u16string kImageClassKey =
    u"SYSTEM\\CurrentControlSet\\Control\\Class\\{6BDD1FC6-810F-11D0-BEC7-08002BE2092F}";
constexpr DWORD kMaxPathUnits = 260;
// A stale instance's own unregistration runs on the service's control
// thread: it may take this long, then the removal goes on without it.
constexpr DWORD kUnregisterWaitMs = 30000;

// Makes two spellings of one path comparable: "C:/Apps//Hal.exe" becomes "c:\apps\hal.exe". Two
// backslashes at the very start are kept, since they mark a network path; the size test lets the
// second one through and drops a third. Only A to Z are lowered.
std::u16string Normalised(const std::u16string& path)
{
    std::u16string out;
    for (char16_t c : path) {
        if (c == u'/') c = u'\\';
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
        if (c == u'\\' && !out.empty() && out.back() == u'\\' && out.size() > 1) continue;
        out.push_back(c);
    }
    return out;
}

std::u16string Expanded(const std::u16string& text)
{
    // The first call only measures, and its count includes the closing zero, which the resize
    // below takes off again. If measuring fails, the text is returned unexpanded.
    const DWORD units = ExpandEnvironmentStringsW(text.c_str(), nullptr, 0);
    if (units == 0) return text;
    std::u16string out(units, u'\0');
    ExpandEnvironmentStringsW(text.c_str(), out.data(), units);
    out.resize(units - 1);
    return out;
}

// A path value of a key by the rules: string or expandable string, ended
// with its zero, at most 260 characters.
bool ReadPathValue(HKEY key, const std::u16string& valueName, std::u16string& path)
{
    // Room for 260 characters and the zero, 522 bytes; a longer value makes the query fail and
    // counts as no path.
    BYTE data[(kMaxPathUnits + 1) * 2] = {};
    DWORD size = sizeof data;
    DWORD type = 0;
    if (RegQueryValueExW(key, valueName.c_str(), nullptr, &type, data, &size) != ERROR_SUCCESS) return false;
    if ((type != REG_SZ && type != REG_EXPAND_SZ) || size < 2 || size % 2 != 0) return false;
    std::u16string text(size / 2, u'\0');
    for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char16_t>(data[2 * i] | data[2 * i + 1] << 8);
    if (text.back() != u'\0') return false;
    // Cuts at the first zero, so a value with several zeros at its end still compares equal to the
    // plain path.
    text.resize(std::char_traits<char16_t>::length(text.c_str()));
    path = type == REG_EXPAND_SZ ? Expanded(text) : text;
    return true;
}

// The files of a folder (ending in a backslash) that match the pattern.
std::vector<std::u16string> FilesMatching(const std::u16string& folder, const std::u16string& pattern)
{
    // The whole list is gathered before the caller acts on it, so deleting files cannot disturb a
    // running search. A missing folder gives an empty list.
    std::vector<std::u16string> names;
    WIN32_FIND_DATAW found{};
    HANDLE search = FindFirstFileW((folder + pattern).c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) names.emplace_back(found.cFileName);
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return names;
}

// Keeps the closing backslash, so a file name can be appended directly; a path without a backslash
// gives an empty string.
std::u16string FolderOf(const std::u16string& path)
{
    const size_t slash = path.find_last_of(u'\\');
    return slash == std::u16string::npos ? std::u16string() : path.substr(0, slash + 1);
}

// Runs the stale program's own unregistration, bounded.
void RunUnregistration(const std::u16string& programFolder, const std::u16string& fileName)
{
    // Quoted: the program folder holds blanks, and an unquoted line would
    // run the first program its words name ("C:\Program.exe").
    std::u16string line = u"\"" + programFolder + fileName + u"\" -UnregServer";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    // CreateProcessW may write into its command line, hence the modifiable string rather than a
    // constant one.
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, programFolder.c_str(),
                        &startup, &started)) {
        LOG_ERROR_MSG_FREE(u"DeviceEvent: Cannot run %s", line.c_str());
        return;
    }
    if (WaitForSingleObject(started.hProcess, kUnregisterWaitMs) != WAIT_OBJECT_0) {
        LOG_ERROR_MSG_FREE(u"DeviceEvent: %s did not end within %d ms", line.c_str(),
                           static_cast<int>(kUnregisterWaitMs));
    }
    // Closing the handles does not end the process: one that outlasted the wait runs on.
    CloseHandle(started.hProcess);
    CloseHandle(started.hThread);
}

void RemoveStaleProgram(const std::u16string& programFolder, const std::u16string& fileName,
                        const std::u16string& runningProgram)
{
    const std::u16string path = programFolder + fileName;
    // The running program is never stale, also when no device key names it
    // (it would stop, unregister and delete itself).
    if (Normalised(path) == Normalised(runningProgram)) return;
    // From here on the program counts as stale, since no device key names it as its HAL_PATH.
    if (IsPathInAnyDeviceKey(u"HAL_PATH", path)) return;
    // The other installations of the same instance digit: J82HQ_0001_3.exe
    // gives J82HQ_*3.exe.
    bool liveSibling = false;
    if (path.size() > 10) {
        // The last ten characters, "0001_3.exe" in the example, give way to a star and the last
        // five, "3.exe". The pattern matches the stale file too, but the test above has already
        // shown that no device key names it, so it cannot pass for a live sibling.
        const std::u16string sibling = path.substr(0, path.size() - 10) + u"*" + path.substr(path.size() - 5);
        for (const std::u16string& name : FilesMatching(FolderOf(sibling), sibling.substr(FolderOf(sibling).size()))) {
            if (IsPathInAnyDeviceKey(u"HAL_PATH", programFolder + name)) liveSibling = true;
        }
    }
    // The service carries the program's name up to its first dot, so J82HQ_0001_3.exe has the
    // service J82HQ_0001_3. It is stopped first because Windows does not delete the file of a
    // running program.
    const std::u16string serviceName = fileName.substr(0, fileName.find(u'.'));
    StopService(serviceName);
    if (liveSibling) {
        // The class and AppID of the digit belong to the live sibling now.
        SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
        if (manager == nullptr) {
            LOG_ERROR_MSG_FREE(u"DeviceEvent: Cannot open service manager");
        } else {
            SC_HANDLE service = OpenServiceW(manager, serviceName.c_str(), SERVICE_ALL_ACCESS);
            if (service == nullptr) {
                LOG_ERROR_MSG_FREE(u"DeviceEvent: Cannot open service %s", serviceName.c_str());
            } else {
                // Only marks the service for deletion; the service manager drops it once it has
                // stopped and its open handles are closed.
                DeleteService(service);
                CloseServiceHandle(service);
            }
            CloseServiceHandle(manager);
        }
        HKEY appIds = nullptr;
        if (RegOpenKeyExW(HKEY_CLASSES_ROOT, u"AppID", 0, KEY_ALL_ACCESS, &appIds) == ERROR_SUCCESS) {
            // Only the AppID entry under this program's own file name goes; running -UnregServer
            // here could take away registrations the sibling uses.
            RegDeleteTreeW(appIds, fileName.c_str());
            RegDeleteKeyW(appIds, fileName.c_str());
            RegCloseKey(appIds);
        }
    } else {
        RunUnregistration(programFolder, fileName);
    }
    // Comes last, because the unregistration above has to run from this very file.
    DeleteFileW(path.c_str());
}

void RemoveStaleDataSources(const std::u16string& twainFolder, const std::u16string& valueName,
                            const std::u16string& folderName)
{
    WCHAR windows[kMaxPathUnits] = {};
    const UINT length = GetWindowsDirectoryW(windows, kMaxPathUnits);
    // On success the length excludes the closing zero; a length of 260 or more means the buffer
    // was too small and holds no usable path.
    if (length == 0 || length >= kMaxPathUnits) return;
    std::u16string folder(windows, length);
    // A Windows folder that is a drive root already ends in a backslash; others need one added.
    if (folder.back() != u'\\') folder += u'\\';
    folder += twainFolder + folderName + u"\\";
    for (const std::u16string& name : FilesMatching(folder, folderName + u"*.ds")) {
        const std::u16string path = folder + name;
        if (IsPathInAnyDeviceKey(valueName, path)) continue;
        DeleteFileW(path.c_str());
        // The companion library has the same name with another ending: model1.ds goes together
        // with model1.dll.
        const size_t dot = path.find_last_of(u'.');
        DeleteFileW((path.substr(0, dot) + u".dll").c_str());
    }
}

}  // namespace

bool IsPathInAnyDeviceKey(const std::u16string& valueName, const std::u16string& path)
{
    HKEY classKey = nullptr;
    // The 64-bit view is asked for explicitly, so a 32-bit process is not redirected to its own
    // copy of the registry.
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kImageClassKey.c_str(), 0, KEY_READ | KEY_WOW64_64KEY, &classKey) !=
        ERROR_SUCCESS) {
        return false;
    }
    // Expanded as well as normalised, because ReadPathValue expands the values it is compared
    // with.
    const std::u16string wanted = Normalised(Expanded(path));
    bool found = false;
    for (DWORD index = 0; !found; ++index) {
        WCHAR name[256];
        // Set anew for each key, since the enumeration overwrites it with the length of the name
        // found. Key names have at most 255 characters, so 256 leaves room for the zero.
        DWORD nameLength = 256;
        if (RegEnumKeyExW(classKey, index, name, &nameLength, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        HKEY device = nullptr;
        // A device key that cannot be opened is passed over, and the search goes on with the next
        // index.
        if (RegOpenKeyExW(classKey, name, 0, KEY_READ, &device) != ERROR_SUCCESS) continue;
        std::u16string held;
        found = ReadPathValue(device, valueName, held) && Normalised(held) == wanted;
        RegCloseKey(device);
    }
    RegCloseKey(classKey);
    return found;
}

void RemoveStaleInstallationsOnArrival(const std::u16string& symbolicName, const std::u16string& deviceName,
                                       const std::u16string& modulePath)
{
    // A root-enumerated device skips the USB comparison and always leads to the cleanup.
    if (deviceName.find(u"ROOT") == std::u16string::npos && deviceName.find(u"root") == std::u16string::npos) {
        WORD ownVendor = 0;
        WORD ownProduct = 0;
        WORD vendor = 0;
        WORD product = 0;
        ReadUsbIdentifiers(symbolicName, ownVendor, ownProduct);
        ReadUsbIdentifiers(deviceName, vendor, product);
        // ReadUsbIdentifiers leaves its outputs alone when it finds no identifiers, so they stay
        // zero. The zero test keeps two paths without identifiers from passing as the same model.
        if ((ownVendor == 0 && ownProduct == 0) || ownVendor != vendor || ownProduct != product) return;
    }
    // The folder that holds the running program names the model's folders.
    const std::u16string moduleFolder = FolderOf(modulePath);
    if (moduleFolder.size() < 2) return;
    const std::u16string withoutSlash = moduleFolder.substr(0, moduleFolder.size() - 1);
    // For C:\Apps\Model1\hal.exe this gives "Model1". Without a further backslash, find_last_of
    // returns npos, and adding one wraps to zero, which takes the whole text.
    const std::u16string folderName = withoutSlash.substr(withoutSlash.find_last_of(u'\\') + 1);
    WCHAR programFiles[kMaxPathUnits] = {};
    if (FAILED(SHGetFolderPathW(nullptr, CSIDL_PROGRAM_FILES, nullptr, SHGFP_TYPE_CURRENT, programFiles))) return;
    const std::u16string programFolder = std::u16string(programFiles) + u"\\Lumexa\\" + folderName + u"\\";
    // The folder name is also the prefix of the program files: Model1 looks for Model1HQ_*.exe.
    for (const std::u16string& name : FilesMatching(programFolder, folderName + u"HQ_*.exe")) {
        RemoveStaleProgram(programFolder, name, modulePath);
    }
    RemoveStaleDataSources(u"twain_32\\", u"TWAIN_DS_PATH", folderName);
    RemoveStaleDataSources(u"twain_64\\", u"TWAIN_64_PATH", folderName);
}
