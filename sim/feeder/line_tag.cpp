/*
 * Packs a line tag into its eight bytes and unpacks it again. Encode lays out the bytes and
 * computes the check; WriteLineTag copies its result into the line, and ReadLineTag encodes what
 * it has just decoded to verify the check byte.
 */
#include "sim/feeder/line_tag.h"

#include <algorithm>
#include <array>

namespace sim {

namespace {

std::array<std::uint8_t, kLineTagSize> Encode(const LineTag& tag)
{
    std::array<std::uint8_t, kLineTagSize> b{};
    b[0] = kLineTagMark;
    b[1] = static_cast<std::uint8_t>(tag.sheet >> 8);
    b[2] = static_cast<std::uint8_t>(tag.sheet);
    b[3] = static_cast<std::uint8_t>(tag.side);
    // Three bytes hold line numbers up to 0xFFFFFF; higher bits are dropped.
    b[4] = static_cast<std::uint8_t>(tag.line >> 16);
    b[5] = static_cast<std::uint8_t>(tag.line >> 8);
    b[6] = static_cast<std::uint8_t>(tag.line);
    unsigned sum = 0;
    for (std::size_t i = 0; i < 7; ++i) sum += b[i];
    b[7] = static_cast<std::uint8_t>(~sum);
    return b;
}

}  // namespace

void WriteLineTag(const LineTag& tag, std::span<std::uint8_t> line)
{
    const auto bytes = Encode(tag);
    std::copy_n(bytes.begin(), std::min(line.size(), bytes.size()), line.begin());
}

std::optional<LineTag> ReadLineTag(std::span<const std::uint8_t> line)
{
    if (line.size() < kLineTagSize || line[0] != kLineTagMark || line[3] > 1) return std::nullopt;
    LineTag tag;
    tag.sheet = static_cast<std::uint16_t>(line[1] << 8 | line[2]);
    tag.side = static_cast<SheetSide>(line[3]);
    tag.line = static_cast<std::uint32_t>(line[4]) << 16 | static_cast<std::uint32_t>(line[5]) << 8 | line[6];
    if (Encode(tag)[7] != line[7]) return std::nullopt;
    return tag;
}

}  // namespace sim
