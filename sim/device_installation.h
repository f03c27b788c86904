#pragma once

// Installing a simulated device in the system root's device tree: its
// device node and interface, and its device key (platform/devices/
// device_tree.h), with the endpoint <root>/devices/<name>.sock where the
// simulator serves it. The profile gives the USB identifiers, the instance
// part of the paths (its serial number), the friendly name and HAL_MODEL.
// Tests call it in their own process; `j82-sim install` calls it for people.
#include <string>

#include "platform/base/win_types.h"
#include "platform/devices/device_tree.h"
#include "sim/engine/model_profile.h"

namespace sim {

// 0; ERROR_INVALID_NAME for a device name outside the endpoint rule; or the
// device tree's error. Installing again updates the entry in place.
DWORD InstallSimulatedDevice(const std::string& name, const ModelProfile& profile,
                             platform::devices::InstalledDevice* installed = nullptr);
// Removes the profile's device from the tree (ERROR_FILE_NOT_FOUND when it
// is not installed).
DWORD UninstallSimulatedDevice(const ModelProfile& profile);
// The instance id the profile's device has in the tree.
std::u16string SimulatedInstanceId(const ModelProfile& profile);

}  // namespace sim
