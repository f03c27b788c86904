/*
 * Builds the digit font payload by sizing the strip data, framing a cleared buffer and filling in
 * the header and the strip.
 */
#include "driver/imprinter/impr_digit_font_payload.h"

#include <algorithm>

#include "driver/imprinter/impr_payload_framing.h"

std::vector<std::uint8_t> BuildImprDigitFontPayload(BYTE byOrientation, LONG lDigitWidth, LONG lDigitPitch,
                                                    const GlyphStrip& digits, DWORD dwDigitLength)
{
    // The product is taken in 64 bits so that it cannot wrap before the limit applies. Length 100
    // and width 12 give 1200, cut to 1024, for a payload of 1053 bytes.
    const std::uint64_t product =
        static_cast<std::uint64_t>(dwDigitLength) * static_cast<std::uint64_t>(std::max<LONG>(lDigitWidth, 0));
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(product, kImprDigitStripLimit));
    std::vector<std::uint8_t> payload = FramedImprPayload(n + kImprDigitFontHeaderLength);
    payload[7] = byOrientation;
    for (std::size_t i = 0; i < 10; ++i) {
        payload[9 + 2 * i] = static_cast<std::uint8_t>(lDigitWidth & 0xFF);
        payload[10 + 2 * i] = static_cast<std::uint8_t>(lDigitPitch & 0xFF);
    }
    const std::vector<std::uint8_t> strip = StripBytes(digits, n);
    std::copy(strip.begin(), strip.end(), payload.begin() + kImprDigitFontHeaderLength);
    return payload;
}
