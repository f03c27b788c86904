#pragma once

// Small payloads and records of the scanner's panel and power functions: the
// power timers, the input-tray height and abilities, the button status and
// the indicator (LED) number. Multi-byte values on the wire are big-endian.
#include <array>
#include <cstdint>
#include <span>

#include "driver/device/engine_host_block.h"

// Classic SEND of AVDT_POWER_SAVING_TIME or AVDT_POWER_OFF_TIME: the
// 16-bit value (minutes).
std::array<std::uint8_t, 2> BuildPowerTimePayload(std::uint16_t minutes);

// Second-generation SEND of AVDT_POWER_SAVING_TIME_NEW, AVDT_POWER_OFF_TIME_NEW
// or AVDT_ERP_TIME, and of AVDT_INPUT_TRAY (the tray height): 0, 0, 0, 6,
// then the 16-bit value.
std::array<std::uint8_t, 6> BuildWordValueNewPayload(std::uint16_t value);

// Button status record, 16 bytes: the status, index bytes, the function
// number at byte 6. The classic READ (16 bytes) is the record; the
// second-generation READ (20 bytes) carries it at bytes 4-19.
struct ButtonStatusRecord : HostOrderBlock<16> {
    bool operator==(const ButtonStatusRecord&) const = default;
};
static_assert(sizeof(ButtonStatusRecord) == 16);

namespace ButtonStatusField {
inline constexpr ByteField Status{0};
inline constexpr BytesField Index{1, 5};
inline constexpr ByteField FuncNum{6};  // the indicator's value for GetIndicator
}  // namespace ButtonStatusField

inline constexpr std::size_t kButtonStatusLength = 16;
inline constexpr std::size_t kButtonStatusNewLength = 20;
ButtonStatusRecord ButtonStatusFromReply(std::span<const std::uint8_t> reply);
ButtonStatusRecord ButtonStatusFromNewReply(std::span<const std::uint8_t> reply);

// Classic SEND of AVDT_LED_NUMBER (qualifier 0x0A0D): the eight bytes of the
// 64-bit value as the host holds it (low byte first).
std::array<std::uint8_t, 8> BuildLEDNumPayload(std::uint64_t value);

// Second-generation SEND of AVDT_LED_NUMBER: 0, 0, 2, 12, the number's low
// byte, seven zero bytes.
std::array<std::uint8_t, 12> BuildLEDNumNewPayload(std::uint32_t number);

// Input-tray abilities: the READ of AVDT_INPUT_TRAY (32 bytes) carries at
// bytes 4-31 a 28-byte record of fourteen 16-bit values; the last one is the
// tray's current height.
struct InputTrayAbility : HostOrderBlock<28> {
    bool operator==(const InputTrayAbility&) const = default;
};
static_assert(sizeof(InputTrayAbility) == 28);

namespace InputTrayField {
inline constexpr WordField CurrentHeight{26};
}  // namespace InputTrayField

inline constexpr std::size_t kInputTrayAbilityReplyLength = 32;
InputTrayAbility InputTrayAbilityFromReply(std::span<const std::uint8_t> reply);
