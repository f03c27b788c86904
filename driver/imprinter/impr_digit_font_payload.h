#pragma once

// The digit font of an imprinter job (AVDT_IMPR_DIGIT_FONT): the ten digits
// from which the scanner composes the page counter, the date and the time.
//
//   0-6        framing, length N + 29
//   7          orientation code
//   8          0
//   9 + 2i     low byte of the digits' average width, i = 0..9
//   10 + 2i    low byte of the digit pitch, i = 0..9
//   29..28+N   the first N bytes of the digit strip, N = min(length x width, 1024)
#include <cstdint>
#include <vector>

#include "driver/imprinter/glyph_strip.h"
#include "platform/windows.h"

inline constexpr std::size_t kImprDigitFontHeaderLength = 29;
inline constexpr std::size_t kImprDigitStripLimit = 1024;

std::vector<std::uint8_t> BuildImprDigitFontPayload(BYTE byOrientation, LONG lDigitWidth, LONG lDigitPitch,
                                                    const GlyphStrip& digits, DWORD dwDigitLength);
