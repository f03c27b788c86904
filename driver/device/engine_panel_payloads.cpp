/*
 * Converts between host values and the byte layouts of the panel and power transfers. Builders
 * return fixed-size arrays by value, and parsers turn a received span of whatever length into a
 * host-order record. The second-generation layouts put four bytes in front of the data, so their
 * parsers drop those before copying. Nothing here keeps state or does I/O.
 */
#include "driver/device/engine_panel_payloads.h"

#include <algorithm>

namespace {

// Offset and length of each value inside the record, counted after the 4-byte header is gone. The
// pairs cover all 28 bytes without a gap; a value left out of the list would not be converted from
// wire order.
constexpr std::array<WireField, 14> kInputTrayWireFields{{{0, 2},
                                                          {2, 2},
                                                          {4, 2},
                                                          {6, 2},
                                                          {8, 2},
                                                          {10, 2},
                                                          {12, 2},
                                                          {14, 2},
                                                          {16, 2},
                                                          {18, 2},
                                                          {20, 2},
                                                          {22, 2},
                                                          {24, 2},
                                                          {26, 2}}};

// A reply of offset bytes or fewer gives an empty span; calling subspan with an offset past the
// end would be undefined.
std::span<const std::uint8_t> After(std::span<const std::uint8_t> reply, std::size_t offset)
{
    return reply.size() > offset ? reply.subspan(offset) : std::span<const std::uint8_t>{};
}

}  // namespace

std::array<std::uint8_t, 2> BuildPowerTimePayload(std::uint16_t minutes)
{
    std::array<std::uint8_t, 2> payload{};
    StoreBE16(payload.data(), minutes);
    return payload;
}

std::array<std::uint8_t, 6> BuildWordValueNewPayload(std::uint16_t value)
{
    // The fourth byte equals the payload's total size, and the two unnamed elements start as zero
    // until the value is stored: 300 gives 0, 0, 0, 6, 1, 0x2C.
    std::array<std::uint8_t, 6> payload{0, 0, 0, 6};
    StoreBE16(&payload[4], value);
    return payload;
}

ButtonStatusRecord ButtonStatusFromReply(std::span<const std::uint8_t> reply)
{
    ButtonStatusRecord record;
    // The field list is empty because the record's named fields are single bytes or byte runs,
    // which have no byte order to convert.
    CopyFromWire(record.bytes, reply, {});
    return record;
}

ButtonStatusRecord ButtonStatusFromNewReply(std::span<const std::uint8_t> reply)
{
    return ButtonStatusFromReply(After(reply, 4));
}

std::array<std::uint8_t, 8> BuildLEDNumPayload(std::uint64_t value)
{
    std::array<std::uint8_t, 8> payload{};
    StoreLE32(&payload[0], static_cast<std::uint32_t>(value));
    StoreLE32(&payload[4], static_cast<std::uint32_t>(value >> 32));
    return payload;
}

std::array<std::uint8_t, 12> BuildLEDNumNewPayload(std::uint32_t number)
{
    std::array<std::uint8_t, 12> payload{0, 0, 2, 12};
    payload[4] = static_cast<std::uint8_t>(number);
    return payload;
}

InputTrayAbility InputTrayAbilityFromReply(std::span<const std::uint8_t> reply)
{
    InputTrayAbility record;
    CopyFromWire(record.bytes, After(reply, 4), kInputTrayWireFields);
    return record;
}
