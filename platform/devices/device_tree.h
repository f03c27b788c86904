#pragma once

// The device tree of the system root: the installed devices and their device
// interfaces, as the configuration manager and SetupAPI see them. It lives in
// the registry, where Windows keeps the same facts:
//
//   SYSTEM\CurrentControlSet\Enum\<instance id>
//       HardwareID, ClassGUID, Class, Driver ("{class}\NNNN"), FriendlyName,
//       DeviceDesc
//       Device Parameters: SymbolicName (the USB device interface, "\??\USB#...")
//       Simulator: Present (DWORD), Endpoint (the simulator socket that
//           serves the device; the stand-in's own key)
//   SYSTEM\CurrentControlSet\Control\DeviceClasses\<interface class>\##?#<path>
//       DeviceInstance, SymbolicLink (the interface path)
//   SYSTEM\CurrentControlSet\Control\Class\<setup class>\NNNN
//       the device key: FriendlyName, SymbolicName (the interface path),
//       DeviceInstanceID and the values the installation adds (HAL_MODEL ...)
//
// A USB device's interface path is
//   \\?\usb#vid_vvvv&pid_pppp#<instance>#{interface class}
// all in lower case, as the still-image driver registers it. An installed
// device is present or unplugged; the interface of a present device opens
// with CreateFileW by connecting to the simulator at its endpoint.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/base/export.h"
#include "platform/base/win_types.h"
#include "platform/com/guid.h"
#include "platform/devices/setup_api.h"

namespace platform::devices {

// The still-image class: the setup class of imaging devices and the device
// interface class of the still-image driver have the same GUID.
inline constexpr GUID kStillImageClass = GUID_DEVINTERFACE_IMAGE;

struct UsbDeviceInstallation {
    WORD vendorId = 0;
    WORD productId = 0;
    WORD revision = 0x0100;
    // The instance part of the instance id and the paths (the USB serial
    // number): letters, digits, '&', '_', '-', '.'.
    std::u16string instanceName;
    GUID interfaceClass = kStillImageClass;
    GUID setupClass = kStillImageClass;
    std::u16string className = u"Image";
    std::u16string friendlyName;
    std::string endpoint;  // the simulator socket that serves the device
    // Further string values of the device key, in this order.
    std::vector<std::pair<std::u16string, std::u16string>> deviceKeyValues;
    bool present = true;
};

struct InstalledDevice {
    std::u16string instanceId;     // USB\VID_VVVV&PID_PPPP\INSTANCE
    std::u16string interfacePath;  // \\?\usb#vid_vvvv&pid_pppp#instance#{class}
    std::u16string driverKeyName;  // {SETUP CLASS}\NNNN
    std::u16string deviceKeyPath;  // below HKEY_LOCAL_MACHINE
};

// Installs the device, or installs it again (same instance): its values are
// written anew and it keeps its device key. 0, ERROR_INVALID_PARAMETER for
// an instance name outside the rule, or the registry's error.
J82_PLATFORM_API DWORD InstallUsbDevice(const UsbDeviceInstallation& installation,
                                        InstalledDevice* installed = nullptr);
// Removes the device, its interfaces and its device key (ERROR_FILE_NOT_FOUND
// when it is not installed).
J82_PLATFORM_API DWORD RemoveDevice(const std::u16string& instanceId);
// Plugs or unplugs an installed device (ERROR_FILE_NOT_FOUND when it is not
// installed).
J82_PLATFORM_API DWORD SetDevicePresent(const std::u16string& instanceId, bool present);

// One device interface of the tree.
struct DeviceInterfaceEntry {
    GUID interfaceClass{};
    GUID setupClass{};  // of its device (GUID_NULL when the device is gone)
    std::u16string path;
    std::u16string instanceId;
    bool present = false;
    std::string endpoint;
};

// Every interface of every class, classes and interfaces in the registry's
// order of their keys.
J82_PLATFORM_API std::vector<DeviceInterfaceEntry> ListDeviceInterfaces();
// The interface with this path (case does not matter; "\\.\" stands for
// "\\?\" as well).
J82_PLATFORM_API std::optional<DeviceInterfaceEntry> FindDeviceInterface(std::u16string_view path);

// USB\VID_VVVV&PID_PPPP\INSTANCE, upper case.
J82_PLATFORM_API std::u16string UsbInstanceId(WORD vendorId, WORD productId, std::u16string_view instanceName);
J82_PLATFORM_API std::u16string UsbInterfacePath(WORD vendorId, WORD productId, std::u16string_view instanceName,
                                                 const GUID& interfaceClass);

}  // namespace platform::devices
