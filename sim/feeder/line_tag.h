#pragma once

// The tag at the start of every line of a generated test page, so that a
// test can tell which sheet, side and line a line of image data came from:
//   byte 0     0xA5
//   bytes 1-2  sheet number, big-endian
//   byte 3     side (0 front, 1 back)
//   bytes 4-6  line number from 0, big-endian
//   byte 7     check: the complement of the low byte of the sum of bytes 0-6
// A line shorter than the tag carries as much of it as fits.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace sim {

enum class SheetSide : std::uint8_t { Front = 0, Back = 1 };

struct LineTag {
    std::uint16_t sheet = 0;
    SheetSide side = SheetSide::Front;
    std::uint32_t line = 0;

    bool operator==(const LineTag&) const = default;
};

constexpr std::size_t kLineTagSize = 8;
constexpr std::uint8_t kLineTagMark = 0xA5;

void WriteLineTag(const LineTag& tag, std::span<std::uint8_t> line);
// The tag of a whole line of data, or nullopt when it carries none.
std::optional<LineTag> ReadLineTag(std::span<const std::uint8_t> line);

}  // namespace sim
