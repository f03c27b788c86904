#pragma once

// The LCD's payloads and replies (second generation only): display frames
// (AVDT_LCD_DISPLAY), one string entry (AVDT_LCD_STRING_DATA sent), all
// string entries (AVDT_LCD_STRING_DATA read) and the string information
// header (AVDT_LCD_STRING_INFO). The payloads are completed in the caller's
// buffer, as the command set fills its headers in place; each function takes
// the whole buffer and never reads or writes outside it.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "driver/device/engine_host_block.h"

// Display data: the caller's buffer holds the first frame number (16-bit,
// host order) at bytes 7-8, the frame count N at byte 9 and N x 1086 bytes
// of frames from byte 10. Writes the header (bytes 0-1 zero, byte 2 = 2,
// bytes 3-6 the payload length N x 1086 + 10, big-endian), turns the frame
// number big-endian, and answers how many bytes to send. No value, and the
// buffer untouched, when the buffer does not hold the header and all N frames.
inline constexpr std::size_t kLCDFrameLength = 1086;
inline constexpr std::size_t kLCDDisplayHeaderLength = 10;
std::optional<std::size_t> PrepareLCDDisplayData(std::span<std::uint8_t> buffer);

// One string entry, 265 bytes, sent whole: the 16-bit value at bytes 0-1 and
// the line at bytes 5-6 (both host order) are turned big-endian, byte 2 := 2
// and bytes 3-4 := 265, big-endian.
inline constexpr std::size_t kLCDStringRecordLength = 265;
void PrepareLCDStringRecord(std::array<std::uint8_t, kLCDStringRecordLength>& record);

// All string entries: the READ asks for the caller's length cut to 16 bits.
std::uint16_t LCDStringDataReadLength(std::size_t callerLength);
// The reply in the caller's buffer: a 7-byte header (16-bit value at 0-1,
// format byte 2, total length at 3-6) and 260-byte entries from byte 7.
// Turns the header's value and total length into host order and, with M the
// smaller of the buffer's length and the total, when M is at least 267, the
// first two bytes of each of the (M - 267) / 260 + 1 complete entries.
inline constexpr std::size_t kLCDStringEntryLength = 260;
void ConvertLCDStringDataAll(std::span<std::uint8_t> buffer);

// String information header, 20 bytes: 16-bit at 0-1, 32-bit at 4-7 and the
// string count (16-bit) at 8-9, in host order.
struct LCDStringInfoHeader : HostOrderBlock<20> {
    bool operator==(const LCDStringInfoHeader&) const = default;
};
static_assert(sizeof(LCDStringInfoHeader) == 20);

namespace LCDStringInfoField {
inline constexpr WordField Value0{0};
inline constexpr DWordField Value4{4};  // kept by the driver beside the strings
inline constexpr WordField StringCount{8};
}  // namespace LCDStringInfoField

inline constexpr std::size_t kLCDStringInfoLength = 20;
LCDStringInfoHeader LCDStringInfoHeaderFromReply(std::span<const std::uint8_t> reply);
