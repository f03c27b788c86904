/*
 * Converts post-imprinter data between the engine's big-endian wire layout and host-order records,
 * without any I/O. The field tables give offset and width of the values to convert, and the copy
 * helpers apply them to replies and to the parameter payload. CEngineInterface calls these
 * functions after a READ or before a SEND. The page setting alone is converted inside the caller's
 * own buffer.
 */
#include "driver/device/engine_imprinter_records.h"

#include <algorithm>

namespace {

constexpr std::array<WireField, 1> kImprInquiryWireFields{{{14, 4}}};
// Grouped by width, not by offset: the 16-bit field at 23 lies between the 32-bit ones at 19 and
// 26.
constexpr std::array<WireField, 12> kImprInfoWireFields{
    {{3, 4}, {7, 4}, {11, 4}, {15, 4}, {19, 4}, {26, 4}, {30, 4}, {34, 4}, {38, 4}, {23, 2}, {42, 2}, {44, 2}}};
constexpr std::array<WireField, 9> kImprNVMDataWireFields{
    {{17, 4}, {21, 4}, {25, 4}, {55, 2}, {57, 2}, {59, 2}, {113, 2}, {115, 2}, {117, 2}}};
constexpr std::array<WireField, 5> kImprParameterWireFields{{{7, 4}, {11, 4}, {15, 4}, {19, 4}, {23, 4}}};

}  // namespace

ImprInquiryRecord ImprInquiryFromReply(std::span<const std::uint8_t> reply)
{
    ImprInquiryRecord record;
    CopyFromWire(record.bytes, reply, kImprInquiryWireFields);
    return record;
}

ImprInfoRecord ImprInfoFromReply(std::span<const std::uint8_t> reply)
{
    ImprInfoRecord record;
    CopyFromWire(record.bytes, reply, kImprInfoWireFields);
    return record;
}

ImprNVMDataRecord ImprNVMDataFromReply(std::span<const std::uint8_t> reply)
{
    ImprNVMDataRecord record;
    // The minimum keeps first() within the span, where a larger count is undefined, and drops
    // reply bytes past 521.
    CopyFromWire(record.bytes, reply.first(std::min(reply.size(), kImprNVMDataReadLength)), kImprNVMDataWireFields);
    return record;
}

std::array<std::uint8_t, ImprParameterRecord::kSize> BuildImprParameterPayload(const ImprParameterRecord& record)
{
    std::array<std::uint8_t, ImprParameterRecord::kSize> payload{};
    CopyToWire(record.bytes, payload, kImprParameterWireFields);
    // The header must be written after the copy, so that it replaces the record's own bytes 2-6;
    // the length 39 goes out as 00 00 00 27 hex.
    payload[2] = 1;
    StoreBE32(&payload[3], ImprParameterRecord::kSize);
    return payload;
}

std::optional<std::size_t> PrepareImprPageSetting(std::span<std::uint8_t> record)
{
    if (record.size() < 7) {
        return std::nullopt;
    }
    const std::uint32_t length = LoadLE32(&record[3]);
    if (length > record.size()) {
        return std::nullopt;
    }
    // Reached only after both checks, so a refused record stays unchanged. A length of 40 turns
    // from 28 00 00 00 into 00 00 00 28 hex.
    StoreBE32(&record[3], length);
    return length;
}

std::array<std::uint8_t, 8> BuildImprControlPayload(std::uint8_t value) { return {0, 0, 1, 0, 0, 0, 8, value}; }

std::optional<std::array<std::uint8_t, 2>> ImprInkRemainingFromReply(std::span<const std::uint8_t> reply)
{
    if (reply.size() < kImprInkRemainingLength) {
        return std::nullopt;
    }
    return std::array<std::uint8_t, 2>{reply[7], reply[8]};
}
