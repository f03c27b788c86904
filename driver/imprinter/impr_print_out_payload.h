#pragma once

// The imprint text of an imprinter job (AVDT_IMPR_PRINT_OUT_DATA):
//
//   0-6        framing, length N + 11
//   7-10       0 (32-bit)
//   11..10+N   the first N bytes of the text strip, N = width x length
//
// N follows the text's average width and strip length as the printer's
// firmware expects it, also where it exceeds the drawn strip: the bytes past
// the drawn lines are 0.
#include <cstdint>
#include <vector>

#include "driver/imprinter/glyph_strip.h"
#include "platform/windows.h"

inline constexpr std::size_t kImprPrintOutHeaderLength = 11;

std::vector<std::uint8_t> BuildImprPrintOutPayload(const GlyphStrip& text, LONG lTextWidth, DWORD dwTextLength);
