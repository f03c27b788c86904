/*
 * Translates the NVRAM block between host order and its wire form, with kNVRAMWireFields deciding
 * in both directions which bytes are swapped. A multi-byte field missing from that table would
 * pass through unswapped. The second-generation functions wrap the same wire form in a header.
 */
#include "driver/device/engine_nvram_data.h"

#include <algorithm>

#include "driver/device/engine_opcodes.h"

EngineNVRAMData NVRAMFromWire(std::span<const std::uint8_t> wire)
{
    EngineNVRAMData block;
    CopyFromWire(block.bytes, wire, kNVRAMWireFields);
    return block;
}

std::array<std::uint8_t, EngineNVRAMData::kSize> NVRAMToWire(const EngineNVRAMData& block)
{
    std::array<std::uint8_t, EngineNVRAMData::kSize> wire{};
    CopyToWire(block.bytes, wire, kNVRAMWireFields);
    return wire;
}

NVRAMNewReplyLayout NVRAMNewLayout(std::span<const std::uint8_t> header)
{
    // Bytes not received read as 0, so an empty header yields size 0 and no body.
    auto at = [&](std::size_t i) -> std::uint8_t { return i < header.size() ? header[i] : 0; };
    NVRAMNewReplyLayout layout;
    if (at(2) == 2) {
        // For example, bytes 00 AE give 174.
        layout.size = static_cast<std::uint16_t>((at(3) << 8) | at(4));
        layout.blockOffset = 5;
    } else {
        layout.size = at(3);
        layout.blockOffset = 4;
    }
    return layout;
}

EngineNVRAMData NVRAMFromNewReply(std::span<const std::uint8_t> reply, const NVRAMNewReplyLayout& layout)
{
    if (!layout.HasBody() || reply.size() <= layout.blockOffset) {
        return EngineNVRAMData{};
    }
    return NVRAMFromWire(reply.subspan(layout.blockOffset));
}

std::array<std::uint8_t, kNVRAMNewPayloadLength> BuildSendNVRAMNewPayload(const EngineNVRAMData& block)
{
    std::array<std::uint8_t, kNVRAMNewPayloadLength> payload{};
    payload[2] = 2;
    StoreBE16(&payload[3], kNVRAMNewPayloadLength);
    StoreBE16(&payload[5], kNVRAMQualifier);
    const auto wire = NVRAMToWire(block);
    // Fills the payload exactly: 7 + 167 = 174.
    std::copy(wire.begin(), wire.end(), payload.begin() + 7);
    return payload;
}
