#pragma once

// Data types of READ and SEND that the scan set-up commands answer, and the
// sense they answer a malformed payload with.
#include <cstdint>

#include "sim/engine/sense_data.h"

namespace sim {

constexpr std::uint16_t kTypeImageData = 0x00;
constexpr std::uint16_t kTypeGammaTable = 0x81;
constexpr std::uint16_t kTypeColourMatrix = 0x83;
constexpr std::uint16_t kTypeJPEGTables = 0x8B;
constexpr std::uint16_t kTypeUltrasonicSensor = 0x8E;
constexpr std::uint16_t kTypeTruncLenA = 0x95;
constexpr std::uint16_t kTypeTruncLenB = 0x96;
constexpr std::uint16_t kTypeImageProcessing = 0x98;
constexpr std::uint16_t kTypePaperControl = 0x99;
constexpr std::uint16_t kTypeBackgroundRaster = 0x9B;
constexpr std::uint16_t kTypeLamp = 0xA0;
constexpr std::uint16_t kTypeDuplexTransferMode = 0xB2;
constexpr std::uint16_t kTypeResetDFDSelection = 0xFF;

// Illegal request, invalid field in the parameter list (ASC 0x26).
inline SenseData InvalidParameterFieldSense()
{
    SenseData sense;
    sense.senseKey = kSenseIllegalRequest;
    sense.asc = 0x26;
    return sense;
}

inline std::uint16_t LoadBigEndian16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] << 8 | p[1]); }

}  // namespace sim
