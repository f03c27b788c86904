/*
 * Frames the imprint text's strip as a payload.
 */
#include "driver/imprinter/impr_print_out_payload.h"

#include <algorithm>

#include "driver/imprinter/impr_payload_framing.h"

std::vector<std::uint8_t> BuildImprPrintOutPayload(const GlyphStrip& text, LONG lTextWidth, DWORD dwTextLength)
{
    // Width 8 and length 200 give 1600 strip bytes and a framed length of 1611. A negative width
    // counts as 0, leaving the header alone.
    const std::size_t n = static_cast<std::size_t>(std::max<LONG>(lTextWidth, 0)) * dwTextLength;
    std::vector<std::uint8_t> payload = FramedImprPayload(n + kImprPrintOutHeaderLength);
    const std::vector<std::uint8_t> strip = StripBytes(text, n);
    std::copy(strip.begin(), strip.end(), payload.begin() + kImprPrintOutHeaderLength);
    return payload;
}
