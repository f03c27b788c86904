#pragma once

// The name of a scanner's device-online event, which the HAL service holds
// set while the scanner is attached and the driver library tests before it
// opens the scanner: "Global\PYR_" + the device segment + "_ON". The device
// segment is the device path in upper case from its first "VID_" up to its
// first "#{6BDD1FC6-810F-11D0-BEC7-08002BE2092F}", every "&" replaced by
// "_". A path without either mark has no segment, and so no event.
#include <optional>
#include <string>
#include <string_view>

namespace support {

std::optional<std::u16string> DeviceSegmentOf(std::u16string_view devicePath);
std::optional<std::u16string> DeviceOnlineEventName(std::u16string_view devicePath);

}  // namespace support
