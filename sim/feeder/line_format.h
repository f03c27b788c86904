#pragma once

// The form of one line of image data as a window asks for it.
#include <cstdint>

namespace sim {

enum class LineKind : std::uint8_t { LineArt, Gray, Color };

struct LineFormat {
    LineKind kind = LineKind::Color;
    std::uint32_t pixels = 0;        // pixels per line
    std::uint32_t bytesPerLine = 0;  // colour: 3 per pixel; grey: 1; line art: 8 pixels a byte, first pixel in bit 7
};

constexpr std::uint32_t BitsPerPixel(LineKind kind)
{
    return kind == LineKind::Color ? 24 : kind == LineKind::Gray ? 8 : 1;
}

constexpr std::uint32_t BytesPerLineOf(LineKind kind, std::uint32_t pixels)
{
    return kind == LineKind::Color ? pixels * 3 : kind == LineKind::Gray ? pixels : (pixels + 7) / 8;
}

}  // namespace sim
