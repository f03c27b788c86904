/*
 * Builds the request text that selects a HAL service instance by its class, and holds the online
 * event of the scanner when that instance runs as a COM local server. The scanner is found by a
 * chain of registry reads: the AppID shows how the instance runs, the class key gives its server
 * program, and the number in that program's name leads to the device key. A missing server program
 * or scanner name ends the chain with a reason in error.
 */
#include "tools/j82-scan/hal_instances.h"

#include "hal/api/instance_selection.h"
#include "platform/registry/registry.h"

namespace j82scan {

namespace {

constexpr DWORD kMostValueBytes = 1040;

// A string value, or empty when it is missing or not a string.
std::u16string ReadString(HKEY root, const std::u16string& path, const char16_t* name)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return u"";
    WCHAR text[kMostValueBytes / 2 + 1] = {};
    DWORD type = 0;
    // The size is in bytes both ways: 1040 bytes fill 520 of the 521 units. A longer value fails
    // the query and reads as empty.
    DWORD size = kMostValueBytes;
    const LONG status = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(text), &size);
    RegCloseKey(key);
    if (status != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return u"";
    // A stored string may count its terminator: 8 bytes for "abc" make 4 units, and the loop below
    // trims the last.
    std::u16string value(text, size / 2);
    while (!value.empty() && value.back() == 0) value.pop_back();
    return value;
}

}  // namespace

std::u16string HalOpenRequest(int instance)
{
    return u"<HAL_CLSID>" + std::u16string(HalInstanceRow(instance).clsidText) + u"</HAL_CLSID>";
}

bool HoldOnlineEventOfLocalServer(int instance, HeldOnlineEvent& online, std::string& error)
{
    const HalInstanceIdentifiers& row = HalInstanceRow(instance);
    const std::u16string appId = u"AppID\\" + std::u16string(row.appIdText);
    if (!ReadString(HKEY_CLASSES_ROOT, appId, u"LocalService").empty()) return true;
    std::u16string program =
        ReadString(HKEY_CLASSES_ROOT, u"CLSID\\" + std::u16string(row.clsidText) + u"\\LocalServer32", nullptr);
    if (program.empty()) {
        error = "HAL service instance " + std::to_string(instance) + " is not registered (j82-hal-install)";
        return false;
    }
    // The command line may quote the program and add switches.
    if (program.front() == u'"') {
        const size_t end = program.find(u'"', 1);
        // For "C:\x.exe" /a the closing quote is at 9, so 8 characters are taken from 1; without a
        // closing quote the rest is taken.
        program = program.substr(1, end == std::u16string::npos ? std::u16string::npos : end - 1);
    }
    const HalInstanceName name = ParseHalInstanceName(program);
    const std::u16string device =
        ReadString(HKEY_LOCAL_MACHINE, HalDeviceKeyPath(name.deviceKeyNumber), u"SymbolicName");
    if (device.empty()) {
        error = "the device key of HAL service instance " + std::to_string(instance) + " names no scanner";
        return false;
    }
    return online.Hold(device, error);
}

}  // namespace j82scan
