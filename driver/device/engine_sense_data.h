#pragma once

// EngineSenseData: the 32-byte sense block of the last CHECK CONDITION, in
// host order (engine_host_block.h). In the classic generation it is the
// REQUEST SENSE reply itself (22 or 32 bytes) with its multi-byte fields in
// host order; in the second generation it is built from the 44-byte reply.
#include <array>
#include <cstdint>
#include <span>

#include "driver/device/engine_host_block.h"

struct EngineSenseData : HostOrderBlock<32> {
    bool operator==(const EngineSenseData&) const = default;

    std::uint8_t SenseKey() const { return bytes[2] & 0x0F; }
    bool IncorrectLength() const { return (bytes[2] & 0x20) != 0; }
    // Page values 1 and 2: 24-bit, byte 0 the high byte, bytes 1-2 the low
    // 16 bits in host order.
    std::uint32_t PageValue1() const { return Page24(22); }
    std::uint32_t PageValue2() const { return Page24(25); }
    void SetPageValue1(std::uint32_t value) { SetPage24(22, value); }
    void SetPageValue2(std::uint32_t value) { SetPage24(25, value); }

private:
    std::uint32_t Page24(std::size_t at) const { return (std::uint32_t{bytes[at]} << 16) | LoadLE16(&bytes[at + 1]); }
    void SetPage24(std::size_t at, std::uint32_t value)
    {
        bytes[at] = static_cast<std::uint8_t>(value >> 16);
        StoreLE16(&bytes[at + 1], static_cast<std::uint16_t>(value));
    }
};
static_assert(sizeof(EngineSenseData) == 32);

namespace SenseField {
inline constexpr ByteField ErrorCode{0};
inline constexpr ByteField SegNum{1};
inline constexpr ByteField SenseKey{2};    // low 4 bits the key, bit 5 incorrect length
inline constexpr DWordField InfoBytes{3};  // for an image read the byte count
inline constexpr ByteField AddLength{7};
// Command-specific information; after an automatic sense the transport keeps
// here the byte count of the failed command's data phase.
inline constexpr DWordField CommandInfo{8};
inline constexpr BytesField CommandInfoBytes{8, 4};
inline constexpr ByteField ASC{12};
inline constexpr ByteField ASCQ{13};
inline constexpr ByteField FieldReplaceableUnit{14};
inline constexpr BytesField SenseKeySpecific{15, 3};
inline constexpr BytesField ASByte{18, 4};
inline constexpr DWordField ASByteValue{18};  // as the second generation fills it
inline constexpr DWordField PageValue3{28};
}  // namespace SenseField

// The classic reply's multi-byte fields: InfoBytes, page value 3 and the
// 16-bit parts of page values 1 and 2.
inline constexpr std::array<WireField, 4> kClassicSenseWireFields{{{3, 4}, {28, 4}, {23, 2}, {26, 2}}};

// Copies a classic REQUEST SENSE reply into the block with its multi-byte
// fields in host order; what the reply does not hold keeps the block's bytes.
void ApplyClassicSenseReply(EngineSenseData& block, std::span<const std::uint8_t> reply);

// The block built from a second-generation reply (44 bytes asked for). It
// starts cleared; a field whose reply bytes were not received stays 0.
// SegNum, AddLength, CommandInfo and SenseKeySpecific are always 0.
EngineSenseData ConvertSenseNewReply(std::span<const std::uint8_t> reply);
