#pragma once

// Registration for device-interface notifications. A registration for a
// service status handle is kept in the system root's registry (the
// stand-in's key DeviceNotifications\<service> under
// SYSTEM\CurrentControlSet\Control\StandIn), so that a change of the device tree made
// by any process of the root reaches the service: installing or plugging a
// device broadcasts DBT_DEVICEARRIVAL, unplugging or removing it
// DBT_DEVICEREMOVECOMPLETE, each as a SERVICE_CONTROL_DEVICEEVENT whose
// data is a DEV_BROADCAST_DEVICEINTERFACE_W naming the interface path. The
// sender waits for the service's handler (bounded). Registrations for a
// window are kept, but nothing is delivered to windows.
#include <cstddef>
#include <string>
#include <vector>

#include "platform/base/export.h"
#include "platform/base/win_types.h"
#include "platform/com/guid.h"

using HDEVNOTIFY = void*;

constexpr DWORD DEVICE_NOTIFY_WINDOW_HANDLE = 0x00000000;
constexpr DWORD DEVICE_NOTIFY_SERVICE_HANDLE = 0x00000001;
constexpr DWORD DBT_DEVTYP_DEVICEINTERFACE = 0x00000005;

constexpr DWORD DBT_DEVICEARRIVAL = 0x8000;
constexpr DWORD DBT_DEVICEQUERYREMOVEFAILED = 0x8002;
constexpr DWORD DBT_DEVICEREMOVECOMPLETE = 0x8004;

// The broadcast record: size, device type, reserved (4 bytes each,
// little-endian), the interface class (16), then the name as UTF-16 with
// its zero; the size counts all of it.
constexpr size_t kDeviceInterfaceBroadcastHeaderSize = 28;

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

// Sends the event to every service registered for the interface class, in
// the order of the services' names (the device tree does this itself; tests
// send what the tree never does, such as a failed query-remove). The number
// of services whose handler answered; with notAnswered, each registered
// service that did not answer (not running, or not within the service
// manager's wait) is added to it with the error the manager gave.
struct UnansweredService {
    std::u16string name;
    DWORD error = 0;
};
J82_PLATFORM_API size_t BroadcastDeviceInterfaceEvent(DWORD eventType, const GUID& interfaceClass,
                                                      const std::u16string& name,
                                                      std::vector<UnansweredService>* notAnswered = nullptr);
// The record of a broadcast, field by field.
J82_PLATFORM_API std::vector<BYTE> DeviceInterfaceBroadcast(const GUID& interfaceClass, const std::u16string& name);

}  // namespace platform::devices
