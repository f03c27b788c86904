#pragma once

// Internal: the device nodes of the configuration manager and the registry
// keys of a device, shared by SetupAPI (setup_api.cpp) and the configuration
// manager (config_manager.cpp).
#include <optional>
#include <string>
#include <string_view>

#include "platform/devices/cfgmgr.h"

namespace platform::devices {

inline constexpr std::u16string_view kEnumKeyPath = u"SYSTEM\\CurrentControlSet\\Enum";
inline constexpr std::u16string_view kDeviceClassesKeyPath = u"SYSTEM\\CurrentControlSet\\Control\\DeviceClasses";
inline constexpr std::u16string_view kClassKeyPath = u"SYSTEM\\CurrentControlSet\\Control\\Class";

// The node of an instance id (case does not matter): the same value, never 0,
// for every call of the process.
DEVINST DeviceNodeOf(std::u16string_view instanceId);
// The instance id a node was made for (nullopt for a value no node has).
std::optional<std::u16string> InstanceIdOfNode(DEVINST node);

// SYSTEM\CurrentControlSet\Enum\<instance id> and its "Device Parameters".
std::u16string DeviceNodeKeyPath(std::u16string_view instanceId);
std::u16string HardwareKeyPath(std::u16string_view instanceId);
// SYSTEM\CurrentControlSet\Control\Class\<Driver> of an installed device
// (nullopt when it is not installed or has no Driver value).
std::optional<std::u16string> DriverKeyPath(std::u16string_view instanceId);

bool IsDeviceInstalled(std::u16string_view instanceId);
bool IsDevicePresent(std::u16string_view instanceId);

}  // namespace platform::devices
