#pragma once

// The windows of SET WINDOW as the engine reads them: the second
// generation's 96-byte block and the classic block (an 8-byte header whose
// bytes 6-7 give the descriptor length, then the descriptor with its
// multi-byte fields among bytes 0-64 big-endian; a field the descriptor
// length does not reach reads as 0). No value when the block is not a
// window: a wrong announced length or too few bytes.
#include <cstdint>
#include <optional>
#include <span>

#include "sim/engine/scan_setup_state.h"

namespace sim {

inline constexpr std::size_t kWindowNewSize = 96;
inline constexpr std::size_t kClassicWindowHeaderSize = 8;

std::optional<ScanWindow> ParseWindowNew(std::span<const std::uint8_t> block);
std::optional<ScanWindow> ParseClassicWindow(std::span<const std::uint8_t> block);

}  // namespace sim
