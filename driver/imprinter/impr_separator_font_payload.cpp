/*
 * Builds the separator payload: the widths decide how much of the strip is sent, and the glyph
 * entries are copied into the header before it.
 */
#include "driver/imprinter/impr_separator_font_payload.h"

#include <algorithm>

#include "driver/imprinter/impr_payload_framing.h"

std::vector<std::uint8_t> BuildImprSeparatorFontPayload(BYTE byOrientation, const SeparatorGlyphEntries& entries,
                                                        const GlyphStrip& separators, const SeparatorWidths& widths)
{
    std::uint64_t sum = 0;
    // A negative width counts as 0, so it cannot reduce the sum.
    for (const LONG width : widths) sum += static_cast<std::uint64_t>(std::max<LONG>(width, 0));
    // Eight widths of 4 sum to 32; 12 x 32 is 384, cut to 256, for a payload of 277 bytes.
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(12 * sum, kImprSeparatorStripLimit));
    std::vector<std::uint8_t> payload = FramedImprPayload(n + kImprSeparatorHeaderLength);
    payload[7] = byOrientation;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        payload[9 + 2 * i] = entries[i].first;
        payload[10 + 2 * i] = entries[i].second;
    }
    const std::vector<std::uint8_t> strip = StripBytes(separators, n);
    std::copy(strip.begin(), strip.end(), payload.begin() + kImprSeparatorHeaderLength);
    return payload;
}
