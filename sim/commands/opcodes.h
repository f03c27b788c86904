#pragma once

// Operation codes (byte 0 of a command block) the simulated engine knows.
#include <cstdint>

namespace sim {

// Classic generation.
constexpr std::uint8_t kOpTestUnitReady = 0x00;
constexpr std::uint8_t kOpRequestSense = 0x03;
constexpr std::uint8_t kOpInquiry = 0x12;

// Second generation.
constexpr std::uint8_t kOpInquiryNew = 0xE2;
constexpr std::uint8_t kOpRequestSenseNew = 0xE3;

}  // namespace sim
