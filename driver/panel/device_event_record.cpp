/*
 * Turns the raw bytes of a device event into named fields by fixed offsets and bit masks, with no
 * failure result.
 */
#include "driver/panel/device_event_record.h"

namespace {

constexpr std::size_t kFlagsByte = 0;
constexpr std::size_t kFirstButtonByte = 1;
constexpr std::size_t kFunctionByte = 6;
constexpr std::uint8_t kCarriesButtons = 0x80;
constexpr std::uint8_t kLongPress = 0x40;
constexpr std::uint8_t kCountMask = 0x0F;

// The largest count is 15, so the last button is read from byte 15 of 16.
static_assert(kFirstButtonByte + kCountMask <= kDeviceEventRecordLength, "the count never reaches past the record");
static_assert(kFunctionByte < kDeviceEventRecordLength);

}  // namespace

DeviceEventRecord ParseDeviceEventRecord(const DeviceEventBytes& bytes)
{
    DeviceEventRecord record;
    const std::uint8_t flags = bytes[kFlagsByte];
    record.carriesButtons = (flags & kCarriesButtons) != 0;
    record.longPress = (flags & kLongPress) != 0;
    record.buttonCount = flags & kCountMask;
    // With flags 0xC2 the record carries long presses of two buttons, read from bytes 1 and 2.
    for (std::size_t i = 0; i < record.buttonCount; ++i) record.buttons[i] = bytes[kFirstButtonByte + i];
    record.eventFunction = bytes[kFunctionByte];
    return record;
}
