#pragma once

// Registration for device-interface notifications. The stand-in only
// keeps the registrations; no device event is delivered yet.
#include <cstddef>

#include "platform/base/export.h"
#include "platform/base/win_types.h"
#include "platform/com/guid.h"

using HDEVNOTIFY = void*;

constexpr DWORD DEVICE_NOTIFY_WINDOW_HANDLE = 0x00000000;
constexpr DWORD DEVICE_NOTIFY_SERVICE_HANDLE = 0x00000001;
constexpr DWORD DBT_DEVTYP_DEVICEINTERFACE = 0x00000005;

struct DEV_BROADCAST_DEVICEINTERFACE_W {
    DWORD dbcc_size;
    DWORD dbcc_devicetype;
    DWORD dbcc_reserved;
    GUID dbcc_classguid;
    WCHAR dbcc_name[1];
};

extern "C" {
// A device-interface filter for a window or a service status handle;
// ERROR_INVALID_PARAMETER without a recipient or filter.
J82_PLATFORM_API HDEVNOTIFY RegisterDeviceNotificationW(HANDLE recipient, LPVOID filter, DWORD flags);
J82_PLATFORM_API BOOL UnregisterDeviceNotification(HDEVNOTIFY handle);
}

namespace platform::devices {

// The registrations held by this process, for tests.
J82_PLATFORM_API size_t DeviceNotificationRegistrations();

}  // namespace platform::devices
