#pragma once

// Where the installed USB devices hang: each device has a place that tests
// set (a host controller 0 to 9, the ports of the external hubs from the
// root hub on, and its port on the last hub), kept with the device in the
// tree (Simulator: UsbController, UsbHubPorts, UsbPort). A device without a
// place hangs below no host controller. The controllers, the root hubs and
// the external hubs are made from the places of the installed devices; a
// hub has four ports. Each device answers with its descriptor (vendor,
// product, serial-number string 3: the instance part of its instance id)
// and its driver key ("{class}\NNNN").
#include <optional>
#include <string>
#include <vector>

#include "platform/base/export.h"
#include "platform/base/win_types.h"

namespace platform::devices {

inline constexpr BYTE kUsbHubPorts = 4;

struct UsbPlace {
    int controller = -1;         // 0 to 9; -1: on no host controller
    std::vector<BYTE> hubPorts;  // the ports of the external hubs in between
    BYTE port = 1;               // 1 to kUsbHubPorts on the last hub
};

// ERROR_FILE_NOT_FOUND when the device is not installed,
// ERROR_INVALID_PARAMETER for a place outside the rules.
J82_PLATFORM_API DWORD SetUsbPlace(const std::u16string& instanceId, const UsbPlace& place);

// What a hub's port holds.
struct UsbPortContents {
    enum class Kind { Empty, Hub, Device } kind = Kind::Empty;
    std::u16string hubName;  // a hub's device name
    WORD vendorId = 0;
    WORD productId = 0;
    std::u16string serialNumber;
    std::u16string driverKeyName;
};

// Internal: the hub of a device name (without "\\.\"), as the controller
// and the ports of the hubs before it.
struct UsbHubAddress {
    int controller = 0;
    std::vector<BYTE> hubPorts;
};
J82_PLATFORM_API std::u16string UsbHubName(const UsbHubAddress& hub);
std::optional<UsbHubAddress> FindUsbHub(const std::u16string& name);
bool UsbControllerExists(int controller);
UsbPortContents UsbPortOf(const UsbHubAddress& hub, BYTE port);

}  // namespace platform::devices
