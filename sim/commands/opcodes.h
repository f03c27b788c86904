/*
 * Supplies the codes under which command handlers are registered, paired with a CommandGeneration.
 * The two groups share no value: the classic codes end at 0x31 and the second generation's begin
 * at 0xA8.
 */
#pragma once

// Operation codes (byte 0 of a command block) the simulated engine knows.
#include <cstdint>

namespace sim {

// Classic generation.
constexpr std::uint8_t kOpTestUnitReady = 0x00;
constexpr std::uint8_t kOpRequestSense = 0x03;
constexpr std::uint8_t kOpMediaCheck = 0x08;
constexpr std::uint8_t kOpInquiry = 0x12;
constexpr std::uint8_t kOpReserveUnit = 0x16;
constexpr std::uint8_t kOpReleaseUnit = 0x17;
constexpr std::uint8_t kOpScan = 0x1B;
constexpr std::uint8_t kOpSetWindow = 0x24;
constexpr std::uint8_t kOpRead = 0x28;
constexpr std::uint8_t kOpSend = 0x2A;
constexpr std::uint8_t kOpObjectPosition = 0x31;

// Second generation.
constexpr std::uint8_t kOpReadNew = 0xA8;
constexpr std::uint8_t kOpSendNew = 0xAA;
// The LCD strings' data type is also 0xE2, but it is looked up among data types, not operation
// codes.
constexpr std::uint8_t kOpInquiryNew = 0xE2;
constexpr std::uint8_t kOpRequestSenseNew = 0xE3;
constexpr std::uint8_t kOpReserveUnitNew = 0xE6;
constexpr std::uint8_t kOpReleaseUnitNew = 0xE7;
constexpr std::uint8_t kOpResetFirmwareNew = 0xFF;
constexpr std::uint8_t kOpSetWindowNew = 0xE4;
// Page 0 carries the same status byte as the classic kOpMediaCheck, behind a four-byte header.
constexpr std::uint8_t kOpGetStatusNew = 0xE8;

}  // namespace sim
