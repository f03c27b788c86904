// Discovery of the installed scanner through SetupAPI and the configuration
// manager: its device key, data source and device path, the launcher's
// list of friendly names, the launcher profiles of further scanners and the
// network name.
#include <algorithm>
#include <string>
#include <vector>

#include "launcher/ak4pyrhal.h"
#include "platform/base/clock.h"
#include "platform/base/wide_string.h"
#include "platform/devices/cfgmgr.h"
#include "platform/devices/setup_api.h"
#include "platform/files/file_system.h"
#include "platform/files/known_folders.h"
#include "platform/gdi/code_page.h"
#include "platform/registry/registry.h"

namespace {

// Counted in UTF-16 units; longer values make the query fail and are treated as unreadable.
constexpr DWORD kMaxValueCharacters = 260;
constexpr int kReadAttempts = 6;
constexpr DWORD kRetryMilliseconds = 500;
constexpr const char16_t* kClassKeyPrefix = u"SYSTEM\\CurrentControlSet\\Control\\Class\\";
constexpr const char16_t* kImageClassText = u"6BDD1FC6-810F-11D0-BEC7-08002BE2092F";

// Folds ASCII letters only, independent of locale, and keeps the length. Hardware IDs and device
// paths are compared in this form.
std::u16string Lower(std::u16string text)
{
    for (char16_t& c : text) {
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    }
    return text;
}

// A terminated string value of at most 260 characters; REG_EXPAND_SZ too
// when allowed.
bool ReadString(HKEY key, const char16_t* name, std::u16string* value, bool expandable = false)
{
    WCHAR text[kMaxValueCharacters + 1] = {};
    DWORD size = kMaxValueCharacters * sizeof(WCHAR);
    DWORD type = 0;
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(text), &size) != ERROR_SUCCESS)
        return false;
    if (type != REG_SZ && !(expandable && type == REG_EXPAND_SZ)) return false;
    const size_t units = size / sizeof(WCHAR);
    const size_t end = std::find(text, text + units, u'\0') - text;
    // Registry strings may be stored without a terminator. Up to 259 units are accepted that way;
    // 260 units are accepted only if a null is among them.
    if (end == units && units == kMaxValueCharacters) return false;  // no room for its terminator
    *value = std::u16string(text, end);
    return true;
}

// A missing value, a wrong type and a wrong size all give 0, so callers cannot tell them from a
// stored 0.
DWORD ReadDword(HKEY key, const char16_t* name)
{
    BYTE bytes[4] = {};
    DWORD size = sizeof bytes;
    DWORD type = 0;
    if (RegQueryValueExW(key, name, nullptr, &type, bytes, &size) != ERROR_SUCCESS || type != REG_DWORD || size != 4) {
        return 0;
    }
    return static_cast<DWORD>(bytes[0]) | (static_cast<DWORD>(bytes[1]) << 8) | (static_cast<DWORD>(bytes[2]) << 16) |
           (static_cast<DWORD>(bytes[3]) << 24);
}

// A string property of a device of the set, as long as the device has it.
bool DeviceProperty(HDEVINFO set, SP_DEVINFO_DATA* device, DWORD property, std::u16string* value)
{
    DWORD required = 0;
    // This call only asks for the size in bytes and is expected to fail; required stays 0 when the
    // device lacks the property.
    SetupDiGetDeviceRegistryPropertyW(set, device, property, nullptr, nullptr, 0, &required);
    if (required == 0 || required > 64 * 1024) return false;
    // One zeroed unit more than the data needs, so that the text ends even if the property came
    // without its terminator.
    std::vector<char16_t> text(required / sizeof(char16_t) + 1, u'\0');
    if (!SetupDiGetDeviceRegistryPropertyW(set, device, property, nullptr, reinterpret_cast<BYTE*>(text.data()),
                                           required, nullptr)) {
        return false;
    }
    *value = std::u16string(text.data());  // the first string of a multi-string
    return true;
}

// The image-class devices, present and absent alike.
HDEVINFO ImageDevices()
{
    // A failure is INVALID_HANDLE_VALUE, not null. The caller must release the set with
    // SetupDiDestroyDeviceInfoList.
    return SetupDiGetClassDevsW(&GUID_DEVINTERFACE_IMAGE, nullptr, nullptr, DIGCF_DEVICEINTERFACE);
}

bool OpenMachineKey(const std::u16string& path, HKEY* key)
{
    return RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, key) == ERROR_SUCCESS;
}

}  // namespace

// Replaces the USB device interface GUID by the imaging one in each string of a multi-string and
// returns the number of replacements. Both texts have 38 characters, so the buffer is overwritten
// in place without moving anything. The search is case-sensitive, so the text must be in lower
// case beforehand. The walk ends at an empty string or at length, whichever comes first.
int DevicePathToImageInterface(char16_t* multiString, size_t length)
{
    constexpr std::u16string_view usb = u"{a5dcbf10-6530-11d2-901f-00c04fb951ed}";
    constexpr std::u16string_view imageText = u"{6bdd1fc6-810f-11d0-bec7-08002be2092f}";
    static_assert(usb.size() == imageText.size());
    int count = 0;
    size_t at = 0;
    while (at < length && multiString[at] != 0) {
        size_t end = at;
        while (end < length && multiString[end] != 0) ++end;
        std::u16string_view text(multiString + at, end - at);
        for (size_t found = text.find(usb); found != std::u16string_view::npos; found = text.find(usb, found + 1)) {
            std::copy(imageText.begin(), imageText.end(), multiString + at + found);
            ++count;
        }
        at = end + 1;
    }
    return count;
}

// Returns an empty string when the name is empty, contains a path separator or "..", or the folder
// lookup fails; callers must test for that before touching a file. A name "Model #2" gives "Model
// #2.ak" in the Profiles folder.
std::u16string LauncherProfilePath(const std::u16string& friendlyName)
{
    if (friendlyName.empty() || friendlyName.find(u'\\') != std::u16string::npos ||
        friendlyName.find(u'/') != std::u16string::npos || friendlyName.find(u"..") != std::u16string::npos) {
        return {};
    }
    // The folder the 32-bit launcher sees as its program files.
    WCHAR folder[MAX_PATH] = {};
    if (FAILED(SHGetFolderPathW(nullptr, CSIDL_PROGRAM_FILESX86, nullptr, 0, folder))) return {};
    return std::u16string(folder) + u"\\Lumexa\\Ankora 4.0\\Profiles\\" + friendlyName + u".ak";
}

// Works in two modes. With friendlyNameOnly just friendlyName is used and the other pointers may
// be null; otherwise friendlyName is ignored and the other three must be valid.
bool CAK4PYRHAL::ReadDeviceKeyValues(const std::u16string& keyPath, std::u16string* friendlyName,
                                     std::u16string* dsPath, std::u16string* inprocClsid, std::u16string* halClsid,
                                     bool friendlyNameOnly)
{
    HKEY key = nullptr;
    if (!OpenMachineKey(keyPath, &key)) return false;
    bool ok = false;
    if (friendlyNameOnly) {
        ok = friendlyName != nullptr && ReadString(key, u"FriendlyName", friendlyName);
    } else {
        std::u16string value;
        ok = true;
        // Each value is read independently: one missing value makes the result false but does not
        // stop the others from being stored, so a caller that gives up retrying still keeps what
        // was there.
        if (ReadString(key, u"TWAIN_DS_PATH", &value)) *dsPath = value;
        else ok = false;
        if (ReadString(key, u"INPROC_CLSID", &value)) *inprocClsid = value;
        else ok = false;
        if (ReadString(key, u"HAL_CLSID", &value)) *halClsid = value;
        else ok = false;
    }
    RegCloseKey(key);
    return ok;
}

// Finds the first started device that matches the hardware IDs and fills the members from its
// registry keys. Finding none is still S_OK with status 0; E_FAIL means that the device list could
// not be obtained. The call can block for seconds, because registry reads are retried with pauses.
HRESULT CAK4PYRHAL::IsInstalled(LONG* status)
{
    // Every result of the last discovery goes first: a run that finds
    // nothing leaves none of the previous device's behind.
    if (status != nullptr) *status = 0;
    m_devicePath.clear();
    m_dataSourcePath.clear();
    m_inprocClsid.clear();
    m_halClsid.clear();
    m_deviceKeyPath.clear();
    m_scannerType = false;
    const HDEVINFO set = ImageDevices();
    if (set == INVALID_HANDLE_VALUE) return E_FAIL;

    const bool multiScanner =
        (static_cast<ULONG>(m_defaults.SupportedDataTypes) & AKSCANMODE_SUPPORT_MULTISCANNER) != 0;
    const std::u16string wanted = Lower(m_hardwareId);
    const std::u16string alternative = Lower(m_alternativeHardwareId);
    SP_DEVINFO_DATA device{};
    device.cbSize = sizeof device;
    for (DWORD index = 0; SetupDiEnumDeviceInfo(set, index, &device); ++index) {
        std::u16string driver;
        if (!DeviceProperty(set, &device, SPDRP_DRIVER, &driver)) continue;
        const std::u16string keyPath = kClassKeyPrefix + driver;
        std::u16string name;
        // Six reads with five pauses, at most 2.5 seconds per device. Only drivers under the
        // imaging class are retried; for others the first failed read ends the loop with an empty
        // name.
        for (int attempt = 1; !ReadDeviceKeyValues(keyPath, &name, nullptr, nullptr, nullptr, true); ++attempt) {
            name.clear();
            if (attempt >= kReadAttempts || platform::FoldCase(driver).find(kImageClassText) == std::u16string::npos)
                break;
            Sleep(kRetryMilliseconds);
        }
        // With several scanners of a model the hardware ID does not tell them apart, so the
        // friendly name has to select the device.
        if (multiScanner && !platform::EqualNoCase(name, m_friendlyName.ToString())) continue;
        std::u16string hardwareId;
        if (!DeviceProperty(set, &device, SPDRP_HARDWAREID, &hardwareId)) continue;
        hardwareId = Lower(hardwareId);
        ULONG nodeStatus = 0;
        ULONG problem = 0;
        // The set also holds devices that are no longer connected. Requiring a started node drops
        // them, along with devices that are disabled or failed to start.
        if (CM_Get_DevNode_Status(&nodeStatus, &problem, device.DevInst, 0) != CR_SUCCESS ||
            (nodeStatus & DN_STARTED) == 0) {
            continue;
        }
        // The empty check matters: find with an empty string succeeds at position 0, so an unset
        // ID would match every device.
        bool matched = !wanted.empty() && hardwareId.find(wanted) != std::u16string::npos;
        if (!matched && !alternative.empty() && hardwareId.find(alternative) != std::u16string::npos) {
            matched = true;
            // Set only when the alternative ID matched and the primary one did not.
            m_scannerType = true;
        }
        if (!matched) continue;

        if (status != nullptr) *status = 1;
        // The status is already 1 here: a device whose values stay incomplete after six reads
        // still counts as installed.
        for (int attempt = 1; attempt <= kReadAttempts; ++attempt) {
            if (ReadDeviceKeyValues(keyPath, nullptr, &m_dataSourcePath, &m_inprocClsid, &m_halClsid, false)) break;
            if (attempt < kReadAttempts) Sleep(kRetryMilliseconds);
        }
        m_deviceKeyPath = keyPath;
        HKEY hardwareKey = nullptr;
        if (CM_Open_DevNode_Key(device.DevInst, KEY_READ, 0, RegDisposition_OpenExisting, &hardwareKey,
                                CM_REGISTRY_HARDWARE) == CR_SUCCESS) {
            std::u16string symbolic;
            if (ReadString(hardwareKey, u"SymbolicName", &symbolic)) {
                size_t from = symbolic.find(u"\\USB");
                if (from == std::u16string::npos) from = symbolic.find(u"\\usb");
                if (from != std::u16string::npos) {
                    std::u16string path = u"\\\\?" + Lower(symbolic.substr(from));
                    // The null terminates the string for the conversion and is removed again, so
                    // that m_devicePath carries no embedded null.
                    path.push_back(u'\0');
                    DevicePathToImageInterface(path.data(), path.size());
                    path.pop_back();
                    m_devicePath = path;
                }
            }
            RegCloseKey(hardwareKey);
        }
        break;
    }
    SetupDiDestroyDeviceInfoList(set);
    return S_OK;
}

// Replaces m_friendlyName by the names of all matching devices, joined with colons, such as
// "Model:Model #2". Unlike IsInstalled it does not ask whether a device is started, so
// disconnected scanners are listed too. If the device list cannot be obtained, the name stays
// cleared.
void CAK4PYRHAL::PutListInFriendlyName()
{
    m_friendlyName = static_cast<LPCOLESTR>(nullptr);
    std::u16string list;
    const HDEVINFO set = ImageDevices();
    if (set == INVALID_HANDLE_VALUE) return;
    const std::u16string wanted = Lower(m_hardwareId);
    const std::u16string alternative = Lower(m_alternativeHardwareId);
    SP_DEVINFO_DATA device{};
    device.cbSize = sizeof device;
    for (DWORD index = 0; SetupDiEnumDeviceInfo(set, index, &device); ++index) {
        std::u16string hardwareId;
        if (!DeviceProperty(set, &device, SPDRP_HARDWAREID, &hardwareId)) continue;
        hardwareId = Lower(hardwareId);
        const bool matches = (!wanted.empty() && hardwareId.find(wanted) != std::u16string::npos) ||
                             (!alternative.empty() && hardwareId.find(alternative) != std::u16string::npos);
        if (!matches) continue;
        std::u16string driver;
        if (!DeviceProperty(set, &device, SPDRP_DRIVER, &driver)) continue;
        HKEY key = nullptr;
        if (!OpenMachineKey(kClassKeyPrefix + driver, &key)) continue;
        std::u16string name;
        bool read = ReadString(key, u"FriendlyName", &name, true);
        // Up to six retries after the first read, each on a freshly opened key. The handle is set
        // to null after closing, so the clean-up below does not close it a second time when
        // reopening fails.
        for (int retry = 0; !read && retry < kReadAttempts; ++retry) {
            RegCloseKey(key);
            key = nullptr;
            Sleep(kRetryMilliseconds);
            if (!OpenMachineKey(kClassKeyPrefix + driver, &key)) break;
            read = ReadString(key, u"FriendlyName", &name, true);
        }
        if (!read) {
            if (key != nullptr) RegCloseKey(key);
            continue;
        }
        if (name.find(u'#') != std::u16string::npos) {
            // A further scanner of the model starts from the first one's
            // profile; a name that would leave the profile folder gets none.
            const std::u16string profile = LauncherProfilePath(name);
            if (!profile.empty() && !PathFileExistsW(profile.c_str())) {
                const std::u16string baseProfile = LauncherProfilePath(m_baseFriendlyName);
                // A missing Uninstalled value reads as 0 and permits the copy. TRUE makes
                // CopyFileW fail rather than overwrite a profile that appeared since the check; a
                // failed copy does not keep the name out of the list.
                if (!baseProfile.empty() && ReadDword(key, u"Uninstalled") == 0)
                    CopyFileW(baseProfile.c_str(), profile.c_str(), TRUE);
            }
        }
        RegCloseKey(key);
        if (!list.empty()) list += u':';
        list += name;
    }
    SetupDiDestroyDeviceInfoList(set);
    m_friendlyName = CComBSTR(list);
}

// Depends on m_deviceKeyPath, so IsInstalled must have found a device first; otherwise the result
// is empty.
std::string CAK4PYRHAL::GetNetworkName()
{
    if (m_deviceKeyPath.empty()) return {};
    HKEY key = nullptr;
    if (!OpenMachineKey(m_deviceKeyPath, &key)) return {};
    std::u16string name;
    const bool read = ReadString(key, u"Net_Name", &name);
    RegCloseKey(key);
    if (!read || name.empty()) return {};
    // The first call measures, the second converts. The length is passed explicitly, so no
    // terminator is counted in size. The target is the ANSI code page of the calling thread, and
    // characters it lacks are replaced.
    const int size =
        WideCharToMultiByte(CP_THREAD_ACP, 0, name.data(), static_cast<int>(name.size()), nullptr, 0, nullptr, nullptr);
    if (size <= 0) return {};
    std::string narrow(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_THREAD_ACP, 0, name.data(), static_cast<int>(name.size()), narrow.data(), size, nullptr,
                        nullptr);
    return narrow;
}
