#pragma once

// The scanner list the driver answers: the device paths of its DeviceList
// document, in order.
#include <string>
#include <vector>

namespace j82scan {

std::vector<std::u16string> DevicePathsOf(const std::u16string& deviceList);

}  // namespace j82scan
