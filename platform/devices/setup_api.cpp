#include "platform/devices/setup_api.h"

#include <cstddef>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/base/last_error.h"
#include "platform/base/wide_string.h"
#include "platform/base/win_errors.h"
#include "platform/devices/device_tree.h"

namespace {

using platform::devices::DeviceInterfaceEntry;

struct InterfaceInSet {
    DeviceInterfaceEntry entry;
    DWORD devInst;  // the device's number within the set, from 1
};

struct DeviceInfoSet {
    std::vector<InterfaceInSet> interfaces;
};

// The sets of the process by handle value; values are never used twice.
struct SetTable {
    std::mutex lock;
    std::map<ULONG_PTR, std::shared_ptr<DeviceInfoSet>> sets;
    ULONG_PTR next = 0x5E70000;
};

SetTable& Sets()
{
    static auto* table = new SetTable();  // lives to process end
    return *table;
}

std::shared_ptr<DeviceInfoSet> SetOf(HDEVINFO handle)
{
    SetTable& t = Sets();
    std::lock_guard<std::mutex> lock(t.lock);
    const auto it = t.sets.find(reinterpret_cast<ULONG_PTR>(handle));
    return it == t.sets.end() ? nullptr : it->second;
}

BOOL Fail(DWORD error)
{
    SetLastError(error);
    return FALSE;
}

bool MatchesEnumerator(const std::u16string& instanceId, PCWSTR enumerator)
{
    if (enumerator == nullptr || enumerator[0] == 0) return true;
    const std::u16string_view wanted(enumerator);
    if (platform::EqualNoCase(instanceId, wanted)) return true;
    return instanceId.size() > wanted.size() && instanceId[wanted.size()] == u'\\' &&
           platform::EqualNoCase(std::u16string_view(instanceId).substr(0, wanted.size()), wanted);
}

constexpr size_t kPathOffset = offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_W, DevicePath);

}  // namespace

HDEVINFO SetupDiGetClassDevsW(const GUID* classGuid, PCWSTR enumerator, HWND, DWORD flags)
{
    const bool interfaces = (flags & DIGCF_DEVICEINTERFACE) != 0;
    const bool allClasses = (flags & DIGCF_ALLCLASSES) != 0;
    if (classGuid == nullptr && !allClasses) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    auto set = std::make_shared<DeviceInfoSet>();
    std::map<std::u16string, DWORD> devices;  // folded instance id -> number
    for (DeviceInterfaceEntry& entry : platform::devices::ListDeviceInterfaces()) {
        if ((flags & DIGCF_PRESENT) != 0 && !entry.present) continue;
        if (!allClasses && !IsEqualGUID(interfaces ? entry.interfaceClass : entry.setupClass, *classGuid)) continue;
        if (!MatchesEnumerator(entry.instanceId, enumerator)) continue;
        const auto number = devices.emplace(platform::FoldCase(entry.instanceId), devices.size() + 1).first->second;
        set->interfaces.push_back(InterfaceInSet{std::move(entry), number});
    }
    SetTable& t = Sets();
    std::lock_guard<std::mutex> lock(t.lock);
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
    if (!set) return Fail(ERROR_INVALID_HANDLE);
    if (interfaceClassGuid == nullptr || interfaceData == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    if (interfaceData->cbSize != sizeof(SP_DEVICE_INTERFACE_DATA)) return Fail(ERROR_INVALID_USER_BUFFER);
    if (deviceInfoData != nullptr && deviceInfoData->cbSize != sizeof(SP_DEVINFO_DATA)) {
        return Fail(ERROR_INVALID_USER_BUFFER);
    }
    DWORD seen = 0;
    for (size_t i = 0; i < set->interfaces.size(); ++i) {
        const InterfaceInSet& item = set->interfaces[i];
        if (!IsEqualGUID(item.entry.interfaceClass, *interfaceClassGuid)) continue;
        if (deviceInfoData != nullptr && deviceInfoData->DevInst != item.devInst) continue;
        if (seen++ != memberIndex) continue;
        interfaceData->InterfaceClassGuid = item.entry.interfaceClass;
        interfaceData->Flags = item.entry.present ? SPINT_ACTIVE : 0;
        interfaceData->Reserved = i + 1;
        SetLastError(ERROR_SUCCESS);
        return TRUE;
    }
    return Fail(ERROR_NO_MORE_ITEMS);
}

BOOL SetupDiGetDeviceInterfaceDetailW(HDEVINFO handle, PSP_DEVICE_INTERFACE_DATA interfaceData,
                                      PSP_DEVICE_INTERFACE_DETAIL_DATA_W detail, DWORD detailSize, LPDWORD requiredSize,
                                      PSP_DEVINFO_DATA deviceInfoData)
{
    const auto set = SetOf(handle);
    if (!set) return Fail(ERROR_INVALID_HANDLE);
    if (interfaceData == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    if (interfaceData->cbSize != sizeof(SP_DEVICE_INTERFACE_DATA)) return Fail(ERROR_INVALID_USER_BUFFER);
    const ULONG_PTR which = interfaceData->Reserved;
    if (which == 0 || which > set->interfaces.size()) return Fail(ERROR_INVALID_PARAMETER);
    const InterfaceInSet& item = set->interfaces[which - 1];

    const std::u16string& path = item.entry.path;
    const auto needed = static_cast<DWORD>(kPathOffset + (path.size() + 1) * sizeof(WCHAR));
    if (requiredSize != nullptr) *requiredSize = needed;
    if (detail == nullptr) return Fail(detailSize == 0 ? ERROR_INSUFFICIENT_BUFFER : ERROR_INVALID_USER_BUFFER);
    if (detail->cbSize != sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W)) return Fail(ERROR_INVALID_USER_BUFFER);
    if (detailSize < needed) return Fail(ERROR_INSUFFICIENT_BUFFER);
    if (deviceInfoData != nullptr) {
        if (deviceInfoData->cbSize != sizeof(SP_DEVINFO_DATA)) return Fail(ERROR_INVALID_USER_BUFFER);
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

BOOL SetupDiDestroyDeviceInfoList(HDEVINFO handle)
{
    SetTable& t = Sets();
    std::lock_guard<std::mutex> lock(t.lock);
    if (t.sets.erase(reinterpret_cast<ULONG_PTR>(handle)) == 0) return Fail(ERROR_INVALID_HANDLE);
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}
