#pragma once

// Calibration: the calibration-format record (classic READ of 32 bytes,
// second-generation READ of 36), the start payload and progress reply of a
// second-generation calibration, and its step count.
#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "driver/device/engine_host_block.h"

struct EngineCalibrationFormat : HostOrderBlock<32> {
    bool operator==(const EngineCalibrationFormat&) const = default;
};
static_assert(sizeof(EngineCalibrationFormat) == 32);

namespace CalibrationField {
inline constexpr WordField PixelPerLine{0};
inline constexpr ByteField BytesPerChannel{2};
inline constexpr ByteField LineCount{3};
inline constexpr ByteField Flag{4};
inline constexpr ByteField Ability1{5};
inline constexpr ByteField RGain{6};
inline constexpr ByteField GGain{7};
inline constexpr ByteField BGain{8};
inline constexpr WordField RShading{9};
inline constexpr WordField GShading{11};
inline constexpr WordField BShading{13};
inline constexpr WordField RDarkShading{15};
inline constexpr WordField GDarkShading{17};
inline constexpr WordField BDarkShading{19};
inline constexpr ByteField TrueGrayGain{21};
inline constexpr WordField TrueGrayShadingTarget{22};
inline constexpr WordField TrueGrayDarkShading{24};
inline constexpr BytesField Reserved{26, 6};  // as sent
}  // namespace CalibrationField

inline constexpr std::array<WireField, 9> kCalibrationWireFields{
    {{0, 2}, {9, 2}, {11, 2}, {13, 2}, {15, 2}, {17, 2}, {19, 2}, {22, 2}, {24, 2}}};

inline constexpr std::size_t kCalibrationFormatLength = 32;     // classic READ
inline constexpr std::size_t kCalibrationFormatNewLength = 36;  // second generation, record at 4
inline constexpr std::size_t kCalibrationStatusLength = 8;      // AVDT_CALIBRATION_STATUS, AVDT_CALIBRATION_STEPS

// The record from the classic reply, and from the second-generation reply
// (its bytes 4-35). Bytes not received are 0.
EngineCalibrationFormat CalibrationFormatFromReply(std::span<const std::uint8_t> reply);
EngineCalibrationFormat CalibrationFormatFromNewReply(std::span<const std::uint8_t> reply);

// The 8-byte SEND of AVDT_CALIBRATION that starts a calibration.
inline constexpr std::array<std::uint8_t, 8> kCalibrationStartPayload{0, 0, 0, 8, 0, 0, 0, 0};

// A progress reply (AVDT_CALIBRATION_STATUS) says the calibration is
// finished when its byte 4 is 0; a reply without byte 4 says nothing, so the
// calibration counts as still running.
bool CalibrationFinished(std::span<const std::uint8_t> statusReply);

// The number of calibration steps: byte 4 x 4096 + byte 5 x 256 + byte 6 x 16
// + byte 7 of the AVDT_CALIBRATION_STEPS reply; no value when the reply holds
// fewer than 8 bytes.
std::optional<std::uint32_t> CalibrationStepCount(std::span<const std::uint8_t> reply);
