/*
 * Lays out LCD payloads and converts LCD replies purely in memory; talking to the engine is left
 * to the caller. The outgoing functions fill in header bytes and swap host values to big-endian,
 * the incoming ones swap back. The in-place swaps are their own inverse, so each buffer must pass
 * through exactly once.
 */
#include "driver/device/engine_lcd_payloads.h"

#include <algorithm>

namespace {

constexpr std::array<WireField, 3> kLCDStringInfoWireFields{{{0, 2}, {4, 4}, {8, 2}}};

void HostToWire16(std::uint8_t* p) { StoreBE16(p, LoadLE16(p)); }

void WireToHost16(std::uint8_t* p) { StoreLE16(p, LoadBE16(p)); }

}  // namespace

std::optional<std::size_t> PrepareLCDDisplayData(std::span<std::uint8_t> buffer)
{
    if (buffer.size() < kLCDDisplayHeaderLength) {
        return std::nullopt;
    }
    const std::size_t frames = buffer[9];
    const std::size_t length = frames * kLCDFrameLength + kLCDDisplayHeaderLength;
    // Checked before the first write, so a refused buffer keeps its contents.
    if (length > buffer.size()) {
        return std::nullopt;
    }
    buffer[0] = 0;
    buffer[1] = 0;
    buffer[2] = 2;
    StoreBE32(&buffer[3], static_cast<std::uint32_t>(length));
    HostToWire16(&buffer[7]);
    return length;
}

void PrepareLCDStringRecord(std::array<std::uint8_t, kLCDStringRecordLength>& record)
{
    HostToWire16(&record[0]);
    record[2] = 2;
    StoreBE16(&record[3], kLCDStringRecordLength);
    HostToWire16(&record[5]);
}

std::uint16_t LCDStringDataReadLength(std::size_t callerLength) { return static_cast<std::uint16_t>(callerLength); }

void ConvertLCDStringDataAll(std::span<std::uint8_t> buffer)
{
    if (buffer.size() >= 2) {
        WireToHost16(&buffer[0]);
    }
    if (buffer.size() < 7) {
        return;
    }
    // Loaded before its bytes are overwritten, because the big-endian total also bounds the loop
    // below.
    const std::uint32_t total = LoadBE32(&buffer[3]);
    StoreLE32(&buffer[3], total);
    const std::size_t m = std::min<std::size_t>(buffer.size(), total);
    if (m < 7 + kLCDStringEntryLength) {
        return;
    }
    // With m = 800 this gives 533 / 260 + 1 = 3 entries, at 7, 267 and 527; the 13 bytes left over
    // are no complete entry.
    const std::size_t entries = (m - 7 - kLCDStringEntryLength) / kLCDStringEntryLength + 1;
    for (std::size_t i = 0; i < entries; ++i) {
        const std::size_t at = 7 + i * kLCDStringEntryLength;
        if (at + 2 <= buffer.size()) {
            WireToHost16(&buffer[at]);
        }
    }
}

LCDStringInfoHeader LCDStringInfoHeaderFromReply(std::span<const std::uint8_t> reply)
{
    LCDStringInfoHeader header;
    CopyFromWire(header.bytes, reply, kLCDStringInfoWireFields);
    return header;
}
