#pragma once

// RasterizeImprintText: one text rendered into a glyph strip (glyph_strip.h)
// with the imprinter's font for the font type, the fixed-font flag and the
// rotation. Draws into a private surface and keeps nothing between calls, so
// several threads may render at once.
#include <span>
#include <string_view>

#include "driver/imprinter/glyph_strip.h"
#include "platform/windows.h"

enum class ImprintTextKind {
    Digits = 0,       // "0123456789", drawn in reverse at 90 and 180 degrees
    ImprintText = 1,  // the composed text, never reversed
    Separators = 2,   // the separator characters, drawn in reverse at 90 and 180 degrees
};

// Fills strip, writes the strip's length in dot lines to dwLength and the
// widths to widths: entry 0 the average character width; for the separators
// also one entry per byte of the text (as many as widths holds). The text is
// narrow in the thread's ANSI code page; bDoubleByte stands in for the
// double-byte test of an empty text. A text longer than 511 bytes is cut.
void RasterizeImprintText(ImprintTextKind kind, LONG lRotation, BYTE byFontType, GlyphStrip& strip,
                          std::span<LONG> widths, DWORD& dwLength, std::string_view text, bool bDoubleByte,
                          bool bFixedFont);
