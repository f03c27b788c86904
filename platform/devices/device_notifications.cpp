/*
 * Keeps the device-interface registrations of this process and sends interface events to the
 * services registered in the registry. RegisterDeviceNotificationW checks the filter, writes a
 * registry value when the recipient is a service handle, and adds the record to a process-wide
 * set; UnregisterDeviceNotification undoes both. BroadcastDeviceInterfaceEvent looks only at the
 * registry, not at the set, so registrations made by other processes count too. The lock covers
 * just the set and the counter and is not held during registry calls.
 */
#include "platform/devices/device_notifications.h"

#include <memory>
#include <set>

#include "platform/base/last_error.h"
#include "platform/base/mutex.h"
#include "platform/base/process_info.h"
#include "platform/base/wide_string.h"
#include "platform/base/win_errors.h"
#include "platform/devices/device_registry.h"
#include "platform/devices/guid_text.h"
#include "platform/registry/registry.h"
#include "platform/services/service_dispatch_names.h"
#include "platform/services/service_manager.h"

namespace {

const std::u16string kRegistrationsKey = u"SYSTEM\\CurrentControlSet\\Control\\StandIn\\DeviceNotifications";

// The address of a record is the HDEVNOTIFY given to the caller. The service name stays empty for
// a window recipient, and that is how unregistering knows there is no registry value to delete.
struct DeviceNotificationRegistration {
    HANDLE recipient;
    GUID classGuid;
    DWORD flags;
    std::u16string service;  // the service whose status handle receives it
    std::u16string valueName;
};

// Guards the registrations and the next registration number; held only to add, remove or number one.
platform::Mutex g_notificationLock;
std::set<DeviceNotificationRegistration*> g_notificationRegistrations J82_GUARDED_BY(g_notificationLock);
unsigned g_nextRegistration J82_GUARDED_BY(g_notificationLock) = 1;

// Writes the low byte first whatever the machine's byte order: 0x8004 becomes 04 80 00 00.
void PutDword(std::vector<BYTE>& out, DWORD value)
{
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<BYTE>(value >> (8 * i)));
}

}  // namespace

extern "C" HDEVNOTIFY RegisterDeviceNotificationW(HANDLE recipient, LPVOID filter, DWORD flags)
{
    if (recipient == nullptr || filter == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const auto* header = static_cast<const DEV_BROADCAST_DEVICEINTERFACE_W*>(filter);
    if (header->dbcc_devicetype != DBT_DEVTYP_DEVICEINTERFACE) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto made = std::make_unique<DeviceNotificationRegistration>(
        DeviceNotificationRegistration{recipient, header->dbcc_classguid, flags, {}, {}});
    if ((flags & DEVICE_NOTIFY_SERVICE_HANDLE) != 0) {
        const auto service = platform::services::DispatchedServiceName(static_cast<SERVICE_STATUS_HANDLE>(recipient));
        if (!service) {
            SetLastError(ERROR_INVALID_HANDLE);
            return nullptr;
        }
        made->service = *service;
        unsigned number = 0;
        {
            platform::MutexLock guard(g_notificationLock);
            number = g_nextRegistration++;
        }
        // Process id and number together keep the names of running processes apart under the
        // service's key: the second service registration of process 1234 is 1234.2.
        made->valueName = platform::Widen(std::to_string(GetCurrentProcessId()) + "." + std::to_string(number));
        const auto key = platform::devices::RegistryKey::CreateMachine(kRegistrationsKey + u"\\" + made->service);
        if (!key ||
            key.WriteString(made->valueName.c_str(), platform::devices::GuidText(made->classGuid)) != ERROR_SUCCESS) {
            SetLastError(ERROR_CANTWRITE);
            return nullptr;
        }
    }
    platform::MutexLock guard(g_notificationLock);
    // Inserted before the release, so the unique_ptr still frees the record if the insert throws.
    // After that only UnregisterDeviceNotification frees it.
    g_notificationRegistrations.insert(made.get());
    return made.release();
}

extern "C" BOOL UnregisterDeviceNotification(HDEVNOTIFY handle)
{
    std::unique_ptr<DeviceNotificationRegistration> held;
    {
        platform::MutexLock guard(g_notificationLock);
        // The caller's handle is only compared with the known pointers and not dereferenced, so an
        // unknown value fails with ERROR_INVALID_HANDLE.
        auto it = g_notificationRegistrations.find(static_cast<DeviceNotificationRegistration*>(handle));
        if (it == g_notificationRegistrations.end()) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        held.reset(*it);
        g_notificationRegistrations.erase(it);
    }
    if (!held->service.empty()) {
        const auto key = platform::devices::RegistryKey::OpenMachine(kRegistrationsKey + u"\\" + held->service,
                                                                     KEY_READ | KEY_WRITE);
        if (key) RegDeleteValueW(key.Get(), held->valueName.c_str());
    }
    return TRUE;
}

namespace platform::devices {

size_t DeviceNotificationRegistrations()
{
    platform::MutexLock guard(g_notificationLock);
    return g_notificationRegistrations.size();
}

std::vector<BYTE> DeviceInterfaceBroadcast(const GUID& interfaceClass, const std::u16string& name)
{
    std::vector<BYTE> out;
    // Counts the 28 header bytes plus the name and its zero in UTF-16: a name of 3 units gives 28
    // + 4 * 2 = 36.
    PutDword(out, static_cast<DWORD>(kDeviceInterfaceBroadcastHeaderSize + (name.size() + 1) * 2));
    PutDword(out, DBT_DEVTYP_DEVICEINTERFACE);
    PutDword(out, 0);
    PutDword(out, interfaceClass.Data1);
    for (const WORD part : {interfaceClass.Data2, interfaceClass.Data3}) {
        out.push_back(static_cast<BYTE>(part & 0xFF));
        out.push_back(static_cast<BYTE>(part >> 8));
    }
    out.insert(out.end(), interfaceClass.Data4, interfaceClass.Data4 + 8);
    for (const char16_t unit : name + std::u16string(1, u'\0')) {
        out.push_back(static_cast<BYTE>(unit & 0xFF));
        out.push_back(static_cast<BYTE>(unit >> 8));
    }
    return out;
}

size_t BroadcastDeviceInterfaceEvent(DWORD eventType, const GUID& interfaceClass, const std::u16string& name,
                                     std::vector<UnansweredService>* notAnswered)
{
    const RegistryKey registrations = RegistryKey::OpenMachine(kRegistrationsKey);
    if (!registrations) return 0;
    const std::vector<BYTE> record = DeviceInterfaceBroadcast(interfaceClass, name);
    size_t answered = 0;
    for (const std::u16string& service : registrations.SubkeyNames()) {
        const RegistryKey key = RegistryKey::OpenMachine(kRegistrationsKey + u"\\" + service);
        bool wanted = false;
        // Stops at the first match, so a service with several registrations for the class gets the
        // event once. A key that cannot be opened, for instance because it was removed meanwhile,
        // leaves wanted false and the service is passed over.
        for (DWORD i = 0; key && !wanted; ++i) {
            WCHAR valueName[64];
            DWORD nameLength = 64;
            WCHAR text[64] = {};
            // One unit less than the zeroed buffer, so the text ends in a zero even when the
            // stored data has none. GUID text with braces takes 38 units plus its zero, 78 of the
            // 126 bytes offered.
            DWORD size = sizeof text - sizeof(WCHAR);
            DWORD type = 0;
            if (RegEnumValueW(key.Get(), i, valueName, &nameLength, nullptr, &type, reinterpret_cast<BYTE*>(text),
                              &size) != ERROR_SUCCESS) {
                break;
            }
            const auto registered = type == REG_SZ ? ParseGuidText(std::u16string(text, size / 2).c_str())
                                                   : std::optional<GUID>{};
            wanted = registered && IsEqualGUID(*registered, interfaceClass);
        }
        if (!wanted) continue;
        DWORD answer = 0;
        if (SendServiceSystemControl(service, 11, eventType, record, answer)) {
            ++answered;
        } else if (notAnswered != nullptr) {
            notAnswered->push_back({service, GetLastError()});
        }
    }
    return answered;
}

}  // namespace platform::devices
