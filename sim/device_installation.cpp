/*
 * Maps a model profile and a device name onto an entry in the platform's device tree, and removes
 * that entry again. The name only decides the endpoint; the entry's identity comes from the
 * profile alone.
 */
#include "sim/device_installation.h"

#include <optional>

#include "platform/base/wide_string.h"
#include "platform/base/win_errors.h"
#include "sim/endpoint_path.h"

namespace sim {

namespace {

// Expects an endpoint already checked by the caller. The profile's text is UTF-8 and is converted
// to UTF-16 for the tree.
platform::devices::UsbDeviceInstallation InstallationOf(const ModelProfile& profile, const std::string& endpoint)
{
    platform::devices::UsbDeviceInstallation installation;
    installation.vendorId = profile.usbVendorId;
    installation.productId = profile.usbProductId;
    installation.instanceName = platform::Utf8ToUtf16(profile.usbSerialNumber);
    installation.friendlyName = platform::Utf8ToUtf16(profile.friendlyName);
    installation.endpoint = endpoint;
    installation.deviceKeyValues = {{u"HAL_MODEL", platform::Utf8ToUtf16(profile.modelName)}};
    return installation;
}

}  // namespace

DWORD InstallSimulatedDevice(const std::string& name, const ModelProfile& profile,
                             platform::devices::InstalledDevice* installed)
{
    const std::optional<std::string> endpoint = EndpointPath(name);
    // An invalid name is refused before the device tree is touched.
    if (!endpoint) return ERROR_INVALID_NAME;
    return platform::devices::InstallUsbDevice(InstallationOf(profile, *endpoint), installed);
}

DWORD UninstallSimulatedDevice(const ModelProfile& profile)
{
    return platform::devices::RemoveDevice(SimulatedInstanceId(profile));
}

// Uses the same vendor, product and serial values that installation hands over; the two must stay
// in step for removal to find the entry.
std::u16string SimulatedInstanceId(const ModelProfile& profile)
{
    return platform::devices::UsbInstanceId(profile.usbVendorId, profile.usbProductId,
                                            platform::Utf8ToUtf16(profile.usbSerialNumber));
}

}  // namespace sim
