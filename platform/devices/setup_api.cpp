/*
 * Keeps device information sets, lists of interfaces and their devices taken from the device tree,
 * and hands them out as opaque handle numbers. SetupDiGetClassDevsW builds a set and enters it in
 * one process-wide table. The enumeration calls fill the caller's records with an index or a node
 * number, by which the detail, property and key calls find the item again. Calls that use a set
 * take a shared reference under the table's lock and then work without it, so a set destroyed
 * meanwhile lives until they end. Failures go to the last error, which success resets to
 * ERROR_SUCCESS.
 */
#include "platform/devices/setup_api.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "platform/base/last_error.h"
#include "platform/base/mutex.h"
#include "platform/base/wide_string.h"
#include "platform/base/win_errors.h"
#include "platform/devices/device_nodes.h"
#include "platform/devices/device_tree.h"

namespace {

using platform::devices::DeviceInterfaceEntry;

struct InterfaceInSet {
    DeviceInterfaceEntry entry;
    DEVINST devInst;  // the device's node
};

// One record for each device node, however many of its interfaces were selected. The instance id
// is kept because properties and keys are looked up by it later.
struct DeviceInSet {
    std::u16string instanceId;
    GUID setupClass;
    DEVINST devInst;
};

// Filled before it enters the table and only read afterwards, which is why readers need no lock.
// The order of interfaces must stay fixed, since callers hold positions in it.
struct DeviceInfoSet {
    std::vector<InterfaceInSet> interfaces;
    std::vector<DeviceInSet> devices;  // in the order of their first interface
};

// The sets of the process by handle value; values are never used twice.
struct SetTable {
    // Guards the device information sets and the next handle; held only to look one up, add or remove it.
    platform::Mutex lock;
    std::map<ULONG_PTR, std::shared_ptr<DeviceInfoSet>> sets J82_GUARDED_BY(lock);
    ULONG_PTR next J82_GUARDED_BY(lock) = 0x5E70000;
};

// The function static is initialised once even when several threads make the first call together.
SetTable& Sets()
{
    static auto* table = new SetTable();  // lives to process end
    return *table;
}

// Gives null for a handle that was never issued or is already destroyed. The reference is copied
// while the lock is held, so a concurrent destroy cannot free the set under the caller.
std::shared_ptr<DeviceInfoSet> SetOf(HDEVINFO handle)
{
    SetTable& t = Sets();
    platform::MutexLock lock(t.lock);
    const auto it = t.sets.find(reinterpret_cast<ULONG_PTR>(handle));
    return it == t.sets.end() ? nullptr : it->second;
}

BOOL FailWith(DWORD error)
{
    SetLastError(error);
    return FALSE;
}

// A null or empty enumerator matches every device. Otherwise it must be the whole instance id or a
// leading part that ends at a backslash: "USB" matches USB\VID_1234, but "US" does not, because
// the character after it is B.
bool MatchesEnumerator(const std::u16string& instanceId, PCWSTR enumerator)
{
    if (enumerator == nullptr || enumerator[0] == 0) return true;
    const std::u16string_view wanted(enumerator);
    if (platform::EqualNoCase(instanceId, wanted)) return true;
    // The size comparison comes first so that the index stays inside the id.
    return instanceId.size() > wanted.size() && instanceId[wanted.size()] == u'\\' &&
           platform::EqualNoCase(std::u16string_view(instanceId).substr(0, wanted.size()), wanted);
}

// The device of the set that the record names; sets the last error when
// there is none.
const DeviceInSet* DeviceOf(const DeviceInfoSet& set, const SP_DEVINFO_DATA* data)
{
    if (data == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (data->cbSize != sizeof(SP_DEVINFO_DATA)) {
        SetLastError(ERROR_INVALID_USER_BUFFER);
        return nullptr;
    }
    // Only DevInst identifies the device; ClassGuid and Reserved are not looked at. The result
    // points into the set, so the caller must keep its shared reference while using it.
    for (const DeviceInSet& device : set.devices) {
        if (device.devInst == data->DevInst) return &device;
    }
    SetLastError(ERROR_NO_SUCH_DEVINST);
    return nullptr;
}

// A property's value and registry type, from the device node.
struct PropertyValue {
    DWORD type = REG_NONE;
    std::vector<BYTE> bytes;
};

// Null means the property is not supported. The enumerator name is absent because ReadProperty
// derives it from the instance id before asking here.
const char16_t* PropertyValueName(DWORD property)
{
    switch (property) {
    case SPDRP_DEVICEDESC: return u"DeviceDesc";
    case SPDRP_HARDWAREID: return u"HardwareID";
    case SPDRP_COMPATIBLEIDS: return u"CompatibleIDs";
    case SPDRP_SERVICE: return u"Service";
    case SPDRP_CLASS: return u"Class";
    case SPDRP_CLASSGUID: return u"ClassGUID";
    case SPDRP_DRIVER: return u"Driver";
    case SPDRP_CONFIGFLAGS: return u"ConfigFlags";
    case SPDRP_MFG: return u"Mfg";
    case SPDRP_FRIENDLYNAME: return u"FriendlyName";
    case SPDRP_LOCATION_INFORMATION: return u"LocationInformation";
    default: return nullptr;
    }
}

// 0 with the value, or the error to report.
DWORD ReadProperty(const std::u16string& instanceId, DWORD property, PropertyValue* value)
{
    if (property == SPDRP_ENUMERATOR_NAME) {
        const std::u16string name = instanceId.substr(0, instanceId.find(u'\\')) + u'\0';
        value->type = REG_SZ;
        value->bytes.assign(reinterpret_cast<const BYTE*>(name.data()),
                            reinterpret_cast<const BYTE*>(name.data() + name.size()));
        return ERROR_SUCCESS;
    }
    const char16_t* valueName = PropertyValueName(property);
    if (valueName == nullptr) return ERROR_INVALID_REG_PROPERTY;
    HKEY node = nullptr;
    const std::u16string nodePath = platform::devices::DeviceNodeKeyPath(instanceId);
    // Whatever the reason the node key does not open, the caller is told that the device does not
    // exist.
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, nodePath.c_str(), 0, KEY_QUERY_VALUE, &node) != ERROR_SUCCESS) {
        return ERROR_NO_SUCH_DEVINST;
    }
    DWORD size = 0;
    // The first query has no buffer and gives only type and size; the second fetches the data. If
    // either fails, the result is ERROR_INVALID_DATA.
    LSTATUS status = RegQueryValueExW(node, valueName, nullptr, &value->type, nullptr, &size);
    if (status == ERROR_SUCCESS) {
        value->bytes.resize(size);
        status = RegQueryValueExW(node, valueName, nullptr, &value->type, value->bytes.data(), &size);
        // The second query sets size again, so the buffer is cut to the bytes really delivered.
        value->bytes.resize(size);
    }
    RegCloseKey(node);
    return status == ERROR_SUCCESS ? ERROR_SUCCESS : ERROR_INVALID_DATA;
}

// The path starts at offset 4, directly after cbSize. The record's sizeof is 8 because of padding,
// so it cannot serve as the offset.
constexpr size_t kPathOffset = offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_W, DevicePath);

}  // namespace

// Selection walks the interfaces in both modes, so a device enters a set only through one of its
// interfaces. With DIGCF_ALLCLASSES the class is ignored even when given. If nothing matches, the
// result is still a valid, empty set that must be destroyed.
HDEVINFO SetupDiGetClassDevsW(const GUID* classGuid, PCWSTR enumerator, HWND, DWORD flags)
{
    const bool interfaces = (flags & DIGCF_DEVICEINTERFACE) != 0;
    const bool allClasses = (flags & DIGCF_ALLCLASSES) != 0;
    // This also protects the later comparison, which dereferences classGuid whenever
    // DIGCF_ALLCLASSES is not set.
    if (classGuid == nullptr && !allClasses) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    auto set = std::make_shared<DeviceInfoSet>();
    for (DeviceInterfaceEntry& entry : platform::devices::ListDeviceInterfaces()) {
        if ((flags & DIGCF_PRESENT) != 0 && !entry.present) continue;
        if (!allClasses && !IsEqualGUID(interfaces ? entry.interfaceClass : entry.setupClass, *classGuid)) continue;
        if (!MatchesEnumerator(entry.instanceId, enumerator)) continue;
        const DEVINST node = platform::devices::DeviceNodeOf(entry.instanceId);
        // A device with two selected interfaces is listed once among the devices and twice among
        // the interfaces.
        const bool known = std::any_of(set->devices.begin(), set->devices.end(),
                                       [node](const DeviceInSet& device) { return device.devInst == node; });
        // The device record must copy from entry before the next line moves entry away.
        if (!known) set->devices.push_back(DeviceInSet{entry.instanceId, entry.setupClass, node});
        set->interfaces.push_back(InterfaceInSet{std::move(entry), node});
    }
    // The lock is taken only now, after the tree has been read, so that work does not hold up
    // other threads.
    SetTable& t = Sets();
    platform::MutexLock lock(t.lock);
    // Handles run 0x5E70000, 0x5E70010 and so on. A destroyed handle is therefore not found,
    // rather than reaching a newer set.
    const ULONG_PTR value = t.next;
    t.next += 0x10;
    t.sets.emplace(value, std::move(set));
    SetLastError(ERROR_SUCCESS);
    return reinterpret_cast<HDEVINFO>(value);
}

BOOL SetupDiEnumDeviceInterfaces(HDEVINFO handle, PSP_DEVINFO_DATA deviceInfoData, const GUID* interfaceClassGuid,
                                 DWORD memberIndex, PSP_DEVICE_INTERFACE_DATA interfaceData)
{
    const auto set = SetOf(handle);
    if (!set) return FailWith(ERROR_INVALID_HANDLE);
    if (interfaceClassGuid == nullptr || interfaceData == nullptr) return FailWith(ERROR_INVALID_PARAMETER);
    if (interfaceData->cbSize != sizeof(SP_DEVICE_INTERFACE_DATA)) return FailWith(ERROR_INVALID_USER_BUFFER);
    if (deviceInfoData != nullptr && deviceInfoData->cbSize != sizeof(SP_DEVINFO_DATA)) {
        return FailWith(ERROR_INVALID_USER_BUFFER);
    }
    DWORD seen = 0;
    for (size_t i = 0; i < set->interfaces.size(); ++i) {
        const InterfaceInSet& item = set->interfaces[i];
        if (!IsEqualGUID(item.entry.interfaceClass, *interfaceClassGuid)) continue;
        if (deviceInfoData != nullptr && deviceInfoData->DevInst != item.devInst) continue;
        // Counts only interfaces that passed both filters. With matches at positions 0 and 2 and
        // memberIndex 1, the first match raises seen to 1, the second is returned and Reserved
        // becomes 3.
        if (seen++ != memberIndex) continue;
        interfaceData->InterfaceClassGuid = item.entry.interfaceClass;
        // Presence is as it was when the set was made; it is not read again.
        interfaceData->Flags = item.entry.present ? SPINT_ACTIVE : 0;
        // The position in the whole set, not within the class, plus one, so that 0 can mean a
        // record that was never filled in.
        interfaceData->Reserved = i + 1;
        SetLastError(ERROR_SUCCESS);
        return TRUE;
    }
    return FailWith(ERROR_NO_MORE_ITEMS);
}

BOOL SetupDiGetDeviceInterfaceDetailW(HDEVINFO handle, PSP_DEVICE_INTERFACE_DATA interfaceData,
                                      PSP_DEVICE_INTERFACE_DETAIL_DATA_W detail, DWORD detailSize, LPDWORD requiredSize,
                                      PSP_DEVINFO_DATA deviceInfoData)
{
    const auto set = SetOf(handle);
    if (!set) return FailWith(ERROR_INVALID_HANDLE);
    if (interfaceData == nullptr) return FailWith(ERROR_INVALID_PARAMETER);
    if (interfaceData->cbSize != sizeof(SP_DEVICE_INTERFACE_DATA)) return FailWith(ERROR_INVALID_USER_BUFFER);
    const ULONG_PTR which = interfaceData->Reserved;
    // Refuses a zeroed record and a position past the end before the index is used.
    if (which == 0 || which > set->interfaces.size()) return FailWith(ERROR_INVALID_PARAMETER);
    const InterfaceInSet& item = set->interfaces[which - 1];

    const std::u16string& path = item.entry.path;
    // Size in bytes with the terminating zero: a path of 60 characters needs 4 + 61 * 2 = 126.
    const auto needed = static_cast<DWORD>(kPathOffset + (path.size() + 1) * sizeof(WCHAR));
    // Written before the buffer is judged, so that the failing size query still delivers it.
    if (requiredSize != nullptr) *requiredSize = needed;
    if (detail == nullptr) return FailWith(detailSize == 0 ? ERROR_INSUFFICIENT_BUFFER : ERROR_INVALID_USER_BUFFER);
    // cbSize holds the size of the fixed record, not of the whole allocation, which is passed in
    // detailSize.
    if (detail->cbSize != sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W)) return FailWith(ERROR_INVALID_USER_BUFFER);
    if (detailSize < needed) return FailWith(ERROR_INSUFFICIENT_BUFFER);
    if (deviceInfoData != nullptr) {
        // Checked before the path is copied, so a wrong record here leaves the detail buffer
        // untouched.
        if (deviceInfoData->cbSize != sizeof(SP_DEVINFO_DATA)) return FailWith(ERROR_INVALID_USER_BUFFER);
        deviceInfoData->ClassGuid = item.entry.setupClass;
        deviceInfoData->DevInst = item.devInst;
        deviceInfoData->Reserved = which;
    }
    // The record is as long as the caller says; the path goes in after the
    // size field, with its zero.
    auto* out = reinterpret_cast<BYTE*>(detail) + kPathOffset;
    std::memcpy(out, path.c_str(), (path.size() + 1) * sizeof(WCHAR));
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

// Drops only the table's reference; the memory goes when the last running call lets go of the set.
// A second destroy of the same handle fails with ERROR_INVALID_HANDLE.
BOOL SetupDiDestroyDeviceInfoList(HDEVINFO handle)
{
    SetTable& t = Sets();
    platform::MutexLock lock(t.lock);
    if (t.sets.erase(reinterpret_cast<ULONG_PTR>(handle)) == 0) return FailWith(ERROR_INVALID_HANDLE);
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL SetupDiEnumDeviceInfo(HDEVINFO handle, DWORD memberIndex, PSP_DEVINFO_DATA deviceInfoData)
{
    const auto set = SetOf(handle);
    if (!set) return FailWith(ERROR_INVALID_HANDLE);
    if (deviceInfoData == nullptr) return FailWith(ERROR_INVALID_PARAMETER);
    if (deviceInfoData->cbSize != sizeof(SP_DEVINFO_DATA)) return FailWith(ERROR_INVALID_USER_BUFFER);
    // Callers count up from 0 until this error ends the enumeration; an empty set gives it at
    // once.
    if (memberIndex >= set->devices.size()) return FailWith(ERROR_NO_MORE_ITEMS);
    const DeviceInSet& device = set->devices[memberIndex];
    deviceInfoData->ClassGuid = device.setupClass;
    // This is the value by which the property and key calls find the device again.
    deviceInfoData->DevInst = device.devInst;
    deviceInfoData->Reserved = memberIndex + 1;
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL SetupDiGetDeviceRegistryPropertyW(HDEVINFO handle, PSP_DEVINFO_DATA deviceInfoData, DWORD property,
                                       LPDWORD regDataType, LPBYTE buffer, DWORD bufferSize, LPDWORD requiredSize)
{
    const auto set = SetOf(handle);
    if (!set) return FailWith(ERROR_INVALID_HANDLE);
    const DeviceInSet* device = DeviceOf(*set, deviceInfoData);
    // DeviceOf has already set the last error, so it must not be overwritten here.
    if (device == nullptr) return FALSE;
    // From here on a null buffer implies size 0, so a value with any bytes stops at the size check
    // below and never reaches the copy.
    if (buffer == nullptr && bufferSize != 0) return FailWith(ERROR_INVALID_USER_BUFFER);
    PropertyValue value;
    const DWORD error = ReadProperty(device->instanceId, property, &value);
    if (error != ERROR_SUCCESS) return FailWith(error);
    const auto size = static_cast<DWORD>(value.bytes.size());
    // Size and type are both given before the length check, so one sizing call learns both.
    if (requiredSize != nullptr) *requiredSize = size;
    if (regDataType != nullptr) *regDataType = value.type;
    if (bufferSize < size) return FailWith(ERROR_INSUFFICIENT_BUFFER);
    if (size > 0) std::memcpy(buffer, value.bytes.data(), size);
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

HKEY SetupDiOpenDevRegKey(HDEVINFO handle, PSP_DEVINFO_DATA deviceInfoData, DWORD scope, DWORD, DWORD keyType,
                          REGSAM desired)
{
    const auto set = SetOf(handle);
    if (!set) {
        SetLastError(ERROR_INVALID_HANDLE);
        return INVALID_HANDLE_VALUE;
    }
    const DeviceInSet* device = DeviceOf(*set, deviceInfoData);
    if (device == nullptr) return INVALID_HANDLE_VALUE;
    // Both scopes lead to the same key; scope is checked but plays no part in choosing the path.
    if ((scope != DICS_FLAG_GLOBAL && scope != DICS_FLAG_CONFIGSPECIFIC) ||
        (keyType != DIREG_DEV && keyType != DIREG_DRV)) {
        SetLastError(ERROR_INVALID_FLAGS);
        return INVALID_HANDLE_VALUE;
    }
    // The set may be older than the tree. Testing again tells a device that was removed since from
    // one that merely lacks the key.
    if (!platform::devices::IsDeviceInstalled(device->instanceId)) {
        SetLastError(ERROR_NO_SUCH_DEVINST);
        return INVALID_HANDLE_VALUE;
    }
    // The hardware key path follows from the instance id alone, while the driver key path is
    // optional and may be absent.
    std::u16string path;
    if (keyType == DIREG_DEV) {
        path = platform::devices::HardwareKeyPath(device->instanceId);
    } else if (const auto driverKey = platform::devices::DriverKeyPath(device->instanceId)) {
        path = *driverKey;
    } else {
        SetLastError(ERROR_KEY_DOES_NOT_EXIST);
        return INVALID_HANDLE_VALUE;
    }
    HKEY key = nullptr;
    const LSTATUS status = RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, desired, &key);
    if (status != ERROR_SUCCESS) {
        // Only a missing key is translated to SetupAPI's own error; other registry errors, such as
        // denied access, pass through unchanged.
        SetLastError(status == static_cast<LSTATUS>(ERROR_FILE_NOT_FOUND) ? ERROR_KEY_DOES_NOT_EXIST
                                                                          : static_cast<DWORD>(status));
        return INVALID_HANDLE_VALUE;
    }
    SetLastError(ERROR_SUCCESS);
    return key;
}
