// The device's key among the still-image class's device keys.
#include "platform/registry/registry.h"
#include "ui/proppages/qh_scanner_qt_module_base.h"

namespace {

constexpr const WCHAR* kImageClassKey =
    u"SYSTEM\\CurrentControlSet\\Control\\Class\\{6BDD1FC6-810F-11D0-BEC7-08002BE2092F}";

// A string value of an open key, at most bytes long; empty when missing.
std::u16string StringValue(HKEY key, const WCHAR* name, DWORD bytes)
{
    // One character more than the value may fill, all zero: 1024 bytes give 513 characters.
    std::vector<WCHAR> text(bytes / 2 + 1, 0);
    DWORD size = bytes;
    DWORD type = 0;
    // A value longer than bytes makes the query fail and so counts as missing, as does one that is
    // not a string.
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(text.data()), &size) != ERROR_SUCCESS ||
        (type != REG_SZ && type != REG_EXPAND_SZ)) {
        return {};
    }
    // size is in bytes and may include the terminator: "abc" stored with it has 8 bytes, thus 4
    // characters, and is cut to 3.
    size_t chars = std::min<size_t>(size / 2, bytes / 2);
    while (chars > 0 && text[chars - 1] == 0) --chars;
    return std::u16string(text.data(), chars);
}

}  // namespace

// Goes through the class's subkeys until one has a HAL_CLSID equal to m_halClsid, upper and lower
// case counting as different, and answers its path below HKEY_LOCAL_MACHINE.
std::u16string CQHScannerQTModuleBase::FindDeviceKey()
{
    HKEY classKey = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kImageClassKey, 0, KEY_READ, &classKey) != ERROR_SUCCESS) return {};
    std::u16string found;
    for (DWORD index = 0;; ++index) {
        WCHAR name[MAX_PATH + 1];
        // Set anew in each round, because RegEnumKeyExW overwrites it with the length of the name
        // found.
        DWORD length = MAX_PATH + 1;
        if (RegEnumKeyExW(classKey, index, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        HKEY device = nullptr;
        if (RegOpenKeyExW(classKey, name, 0, KEY_READ, &device) != ERROR_SUCCESS) break;
        const std::u16string clsid = StringValue(device, u"HAL_CLSID", 1024);
        RegCloseKey(device);
        // An empty value never matches; otherwise a page without a class id would take the first
        // device that has none.
        if (!clsid.empty() && clsid == m_halClsid) {
            found = std::u16string(kImageClassKey) + u"\\" + std::u16string(name, length);
            break;
        }
    }
    RegCloseKey(classKey);
    return found;
}

// Searches for the device at each call, since nothing is cached. A missing device, key or value
// gives an empty text.
std::u16string CQHScannerQTModuleBase::ReadDeviceKeyValue(const WCHAR* name)
{
    const std::u16string path = FindDeviceKey();
    if (path.empty()) return {};
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return {};
    std::u16string value = StringValue(key, name, 1024);
    RegCloseKey(key);
    return value;
}

// Makes the same search but reads CombineWith while the matching key is still open. No match, or
// an empty value, means false.
bool CQHScannerQTModuleBase::HasCombineWith()
{
    HKEY classKey = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kImageClassKey, 0, KEY_READ, &classKey) != ERROR_SUCCESS) return false;
    bool combined = false;
    for (DWORD index = 0;; ++index) {
        WCHAR name[261];
        DWORD length = 261;
        if (RegEnumKeyExW(classKey, index, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        HKEY device = nullptr;
        if (RegOpenKeyExW(classKey, name, 0, KEY_READ, &device) != ERROR_SUCCESS) continue;
        const std::u16string clsid = StringValue(device, u"HAL_CLSID", 1024);
        if (!clsid.empty() && clsid == m_halClsid) combined = !StringValue(device, u"CombineWith", 1024).empty();
        RegCloseKey(device);
        // The first matching device decides, even when it has no CombineWith.
        if (!clsid.empty() && clsid == m_halClsid) break;
    }
    RegCloseKey(classKey);
    return combined;
}
