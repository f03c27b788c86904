/*
 * Finds one named value of an image device in the registry. The walk goes through the subkeys of
 * the image class key, compares each SymbolicName with the device path, and reads the wanted value
 * from the subkey that matched. The first match ends the walk even when that subkey lacks the
 * value, so the result is then empty.
 */
#include "driver/device_key.h"

#include "platform/registry/registry.h"

namespace {

// A string value of at most 1024 bytes; false when it is missing.
bool ReadStringValue(HKEY key, const WCHAR* name, std::u16string& value)
{
    WCHAR buffer[512 + 1] = {};
    DWORD size = 1024;
    DWORD type = 0;
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size) != ERROR_SUCCESS) {
        return false;
    }
    // The registry may return a string without its terminator, so one is set behind the bytes
    // read: 20 bytes end at index 10, a full 1024 at index 512, the buffer's spare element.
    buffer[size / sizeof(WCHAR) < 512 ? size / sizeof(WCHAR) : 512] = 0;
    value = buffer;
    return true;
}

}  // namespace

std::u16string GetDeviceKeyValue(const std::u16string& valueName, const std::u16string& devicePath)
{
    HKEY classKey = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kImageClassKey, 0, KEY_READ, &classKey) != ERROR_SUCCESS) return u"";
    std::u16string result;
    for (DWORD index = 0;; ++index) {
        WCHAR name[256] = {};
        DWORD nameLength = 256;
        if (RegEnumKeyExW(classKey, index, name, &nameLength, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) {
            break;
        }
        HKEY deviceKey = nullptr;
        if (RegOpenKeyExW(classKey, name, 0, KEY_READ, &deviceKey) != ERROR_SUCCESS) break;
        std::u16string symbolicName;
        const bool matches = ReadStringValue(deviceKey, u"SymbolicName", symbolicName) && symbolicName == devicePath;
        if (matches) ReadStringValue(deviceKey, valueName.c_str(), result);
        RegCloseKey(deviceKey);
        if (matches) break;
    }
    RegCloseKey(classKey);
    return result;
}
