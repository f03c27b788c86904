#pragma once

// The engine's sense data: what it reports after a CHECK CONDITION, and its
// two reply formats (classic REQUEST SENSE, second-generation REQUEST SENSE).
#include <cstddef>
#include <cstdint>
#include <vector>

namespace sim {

struct SenseData {
    std::uint8_t responseCode = 0x70;
    std::uint8_t senseKey = 0;     // low four bits
    bool incorrectLength = false;  // the ILI bit (0x20 beside the key)
    std::uint8_t asc = 0;
    std::uint8_t ascq = 0;
    std::uint32_t information = 0;  // e.g. the byte count of an image read
    std::uint32_t pageValue1 = 0;   // 24 bits used
    std::uint32_t pageValue2 = 0;   // 24 bits used
    std::uint32_t pageValue3 = 0;
    std::uint32_t additionalSense = 0;

    bool operator==(const SenseData&) const = default;
};

// Sense keys used by the engine.
constexpr std::uint8_t kSenseNoSense = 0x0;
constexpr std::uint8_t kSenseNotReady = 0x2;
constexpr std::uint8_t kSenseMediumError = 0x3;
constexpr std::uint8_t kSenseHardwareError = 0x4;
constexpr std::uint8_t kSenseIllegalRequest = 0x5;
constexpr std::uint8_t kSenseUnitAttention = 0x6;
constexpr std::uint8_t kSenseAbortedCommand = 0xB;

SenseData NoSense();
SenseData InvalidOpcodeSense();               // illegal request, ASC 0x20
SenseData InvalidCdbFieldSense();             // illegal request, ASC 0x24
SenseData InvalidParameterListLengthSense();  // illegal request, ASC 0x1A
SenseData InvalidParameterListFieldSense();   // illegal request, ASC 0x26

// Classic reply, 32 bytes at most (22 in the short format): the sense key
// byte at 2, information at 3-6, additional length 24 at 7, ASC/ASCQ at 12/13,
// additional sense at 18-21, page values at 22-24, 25-27 (24-bit) and 28-31,
// all big-endian; cut to allocationLength.
constexpr std::size_t kClassicSenseSize = 32;
std::vector<std::uint8_t> EncodeClassicSense(const SenseData& sense, std::size_t allocationLength);

// Second-generation reply, 44 bytes: a 4-byte header (0, 0, 0, 40), the
// response code at 4, the key byte at 5, ASC/ASCQ at 7/8, information at 9-12,
// page values at 19-22, 23-26, 27-30 and the additional sense at 33-36 (each
// 32-bit big-endian); cut to allocationLength.
constexpr std::size_t kSecondGenerationSenseSize = 44;
std::vector<std::uint8_t> EncodeSecondGenerationSense(const SenseData& sense, std::size_t allocationLength);

}  // namespace sim
