#pragma once

// The post-imprinter's records and payloads (second generation). Replies
// become host-order records, bounded by what was received (the rest 0);
// payloads are built big-endian. Every SEND payload starts with bytes 0-1
// zero, byte 2 = 1 and the payload's total length at bytes 3-6 (32-bit
// big-endian).
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "driver/device/engine_host_block.h"

// AVDT_IMPR_INQUIRY, 71 bytes: the 32-bit field at 14-17 in host order.
struct ImprInquiryRecord : HostOrderBlock<71> {
    bool operator==(const ImprInquiryRecord&) const = default;
};
static_assert(sizeof(ImprInquiryRecord) == 71);
ImprInquiryRecord ImprInquiryFromReply(std::span<const std::uint8_t> reply);

// AVDT_IMPR_INFO, 71 bytes: 32-bit fields at 3, 7, 11, 15, 19, 26, 30, 34,
// 38 and 16-bit fields at 23, 42, 44 in host order.
struct ImprInfoRecord : HostOrderBlock<71> {
    bool operator==(const ImprInfoRecord&) const = default;
};
static_assert(sizeof(ImprInfoRecord) == 71);
ImprInfoRecord ImprInfoFromReply(std::span<const std::uint8_t> reply);

// AVDT_IMPR_NVM_DATA: 521 bytes read into a cleared 528-byte record; 32-bit
// fields at 17, 21, 25 and 16-bit fields at 55, 57, 59, 113, 115, 117 in
// host order.
inline constexpr std::size_t kImprNVMDataReadLength = 521;
struct ImprNVMDataRecord : HostOrderBlock<528> {
    bool operator==(const ImprNVMDataRecord&) const = default;
};
static_assert(sizeof(ImprNVMDataRecord) == 528);
ImprNVMDataRecord ImprNVMDataFromReply(std::span<const std::uint8_t> reply);

// Parameter record (39 bytes, host order) and its AVDT_IMPR_PARAMETER
// payload: record bytes 0-1, 1, the length 39 as 32-bit, then record bytes
// 7-38 with the 32-bit fields at 7, 11, 15, 19, 23 big-endian. The record is
// not changed.
struct ImprParameterRecord : HostOrderBlock<39> {
    bool operator==(const ImprParameterRecord&) const = default;
};
static_assert(sizeof(ImprParameterRecord) == 39);

namespace ImprParameterField {
inline constexpr DWordField CounterStart{7};
inline constexpr DWordField CounterDigits{11};
inline constexpr DWordField CounterPosition{15};
inline constexpr DWordField TextPosition{19};
inline constexpr DWordField DateTimePosition{23};
}  // namespace ImprParameterField

std::array<std::uint8_t, ImprParameterRecord::kSize> BuildImprParameterPayload(const ImprParameterRecord& record);

// Page setting (AVDT_IMPR_PAGE_SETTING): the caller's record holds its total
// length at bytes 3-6 in host order. Turns that length big-endian in place
// and answers how many bytes to send: the length. No value, and the record
// untouched, when the buffer is too short to hold the length field or the
// length exceeds the buffer.
std::optional<std::size_t> PrepareImprPageSetting(std::span<std::uint8_t> record);

// The 8-byte control payloads: 0, 0, 1, 0, 0, 0, 8, then the value.
inline constexpr std::uint8_t kImprEnable = 1;   // AVDT_IMPR_ENABLE
inline constexpr std::uint8_t kImprDisable = 0;  // AVDT_IMPR_ENABLE
inline constexpr std::uint8_t kImprStart = 1;    // AVDT_IMPR_START
inline constexpr std::uint8_t kImprStop = 2;     // AVDT_IMPR_START
inline constexpr std::uint8_t kImprClean = 1;    // AVDT_IMPR_CLEAN
std::array<std::uint8_t, 8> BuildImprControlPayload(std::uint8_t value);

// AVDT_IMPR_INK_REMAINING, 9 bytes: the two ink bytes are reply bytes 7 and
// 8; no value when the reply holds fewer than 9 bytes.
inline constexpr std::size_t kImprInkRemainingLength = 9;
std::optional<std::array<std::uint8_t, 2>> ImprInkRemainingFromReply(std::span<const std::uint8_t> reply);
