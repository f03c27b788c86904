#pragma once

// A command block as the engine received it: the classic generation's 10
// bytes from the bulk-out pipe (6-byte commands padded with zeros), or the
// second generation's 12 bytes from the vendor request.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace sim {

enum class CommandGeneration : std::uint8_t { Classic, Second };

struct CommandBlock {
    CommandGeneration generation = CommandGeneration::Second;
    std::array<std::uint8_t, 12> bytes{};
    std::size_t length = 0;  // 10 or 12

    std::uint8_t Opcode() const { return bytes[0]; }
    std::uint8_t Byte(std::size_t i) const { return i < length ? bytes[i] : 0; }
    std::span<const std::uint8_t> Bytes() const { return std::span<const std::uint8_t>(bytes).first(length); }
};

}  // namespace sim
