#pragma once

// The 10-byte trailer sent after a firmware image:
//   bytes 0-3  the 32-bit sum of the image's bytes (modulo 2^32), low byte first
//   bytes 4-7  the image's bytes 0-3 (its first identifier) as they stand
//   bytes 8-9  the image's bytes 4-5 (the low half of its second identifier)
#include <array>
#include <optional>
#include <span>

#include "platform/windows.h"

inline constexpr std::size_t kFirmwareTrailerLength = 10;
using FirmwareTrailer = std::array<BYTE, kFirmwareTrailerLength>;

// None for an image too short to hold its identifiers.
std::optional<FirmwareTrailer> FirmwareTrailerOf(std::span<const BYTE> image);
