#pragma once

// The form of one line of image data as a window asks for it.
#include <cstdint>

namespace sim {

enum class ImageKind : std::uint8_t { LineArt, Gray, Color };

struct LineFormat {
    ImageKind kind = ImageKind::Color;
    std::uint32_t pixels = 0;        // pixels per line
    std::uint32_t bytesPerLine = 0;  // colour: 3 per pixel; grey: 1; line art: 8 pixels a byte, first pixel in bit 7
};

constexpr std::uint32_t BitsPerPixel(ImageKind kind)
{
    return kind == ImageKind::Color ? 24 : kind == ImageKind::Gray ? 8 : 1;
}

constexpr std::uint32_t BytesPerLineOf(ImageKind kind, std::uint32_t pixels)
{
    return kind == ImageKind::Color ? pixels * 3 : kind == ImageKind::Gray ? pixels : (pixels + 7) / 8;
}

}  // namespace sim
