#pragma once

// A glyph strip: one 16-bit dot-line word per dot line along the direction
// of printing, the first the top line of the rendering surface. Byte 0 holds
// dots 0 (most significant bit) to 7, byte 1 dots 8 to 11 in its bits 7 to 4
// and 0 in bits 3 to 0; a set bit prints a dot.
//
// A strip's length (its dot lines) follows the layout rules and can exceed
// the 1024 dot lines the surface holds; the strip's bytes hold only the lines
// that were drawn, and every line beyond them reads as 0.
#include <cstddef>
#include <cstdint>
#include <vector>

inline constexpr std::size_t kDotLineBytes = 2;

struct GlyphStrip {
    // The drawn dot lines, kDotLineBytes each.
    std::vector<std::uint8_t> bytes;
};

// The first count bytes of the strip's buffer: its drawn lines, then zeros.
std::vector<std::uint8_t> StripBytes(const GlyphStrip& strip, std::size_t count);
