#include "platform/devices/device_notifications.h"

#include <memory>
#include <mutex>
#include <set>

#include "platform/base/last_error.h"
#include "platform/base/win_errors.h"

namespace {

struct DeviceNotificationRegistration {
    HANDLE recipient;
    GUID classGuid;
    DWORD flags;
};

std::mutex g_notificationLock;
std::set<DeviceNotificationRegistration*> g_notificationRegistrations;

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
    auto* made = new DeviceNotificationRegistration{recipient, header->dbcc_classguid, flags};
    std::lock_guard<std::mutex> guard(g_notificationLock);
    g_notificationRegistrations.insert(made);
    return made;
}

extern "C" BOOL UnregisterDeviceNotification(HDEVNOTIFY handle)
{
    std::unique_ptr<DeviceNotificationRegistration> held;
    {
        std::lock_guard<std::mutex> guard(g_notificationLock);
        auto it = g_notificationRegistrations.find(static_cast<DeviceNotificationRegistration*>(handle));
        if (it == g_notificationRegistrations.end()) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        held.reset(*it);
        g_notificationRegistrations.erase(it);
    }
    return TRUE;
}

namespace platform::devices {

size_t DeviceNotificationRegistrations()
{
    std::lock_guard<std::mutex> guard(g_notificationLock);
    return g_notificationRegistrations.size();
}

}  // namespace platform::devices
