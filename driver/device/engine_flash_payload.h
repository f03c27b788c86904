#pragma once

// The firmware flash transfer (AVDT_FLASH_RAM). The classic SEND carries the
// data unchanged with qualifier 2. The second-generation SEND carries the
// data behind a 9-byte header:
//
//   bytes 0-1  0
//   byte  2    2
//   bytes 3-6  the length of the data that follows the header (not the
//              payload's total, which is that length + 9), 32-bit big-endian
//   bytes 7-8  0, 2
//   bytes 9-   the data
//
// Bytes 3-6 hold the data length because that is the operation's own length
// argument (the transfer is that length + 9); the header's size is fixed, so
// the engine finds the data's end either way.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

inline constexpr std::size_t kFlashRAMNewHeaderLength = 9;

// The whole second-generation payload; no value when the payload's length
// would not fit the command's 32-bit transfer length, or when it cannot be
// allocated (nothing is to be sent then).
std::optional<std::vector<std::uint8_t>> BuildFlashRAMNewPayload(std::span<const std::uint8_t> data);
