/*
 * Cuts or zero-pads a strip's drawn bytes to the exact length a payload needs.
 */
#include "driver/imprinter/glyph_strip.h"

#include <algorithm>

std::vector<std::uint8_t> StripBytes(const GlyphStrip& strip, std::size_t count)
{
    std::vector<std::uint8_t> bytes(count, 0);
    const std::size_t drawn = std::min(count, strip.bytes.size());
    std::copy_n(strip.bytes.begin(), drawn, bytes.begin());
    return bytes;
}
