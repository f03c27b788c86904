#pragma once

// The 16-byte record the still-image driver's device-event wait fills in,
// read field by field.
//
//   byte 0    bit 7: the record carries button presses; bit 6: long press
//             (else short); bits 0-3: the count n of button numbers
//   bytes 1-n the button numbers
//   byte 6    the event function
#include <array>
#include <cstddef>
#include <cstdint>

inline constexpr std::size_t kDeviceEventRecordLength = 16;
using DeviceEventBytes = std::array<std::uint8_t, kDeviceEventRecordLength>;

struct DeviceEventRecord {
    bool carriesButtons = false;
    bool longPress = false;
    std::uint8_t buttonCount = 0;  // 0 to 15
    std::array<std::uint8_t, kDeviceEventRecordLength - 1> buttons{};
    std::uint8_t eventFunction = 0;
};

DeviceEventRecord ParseDeviceEventRecord(const DeviceEventBytes& bytes);
