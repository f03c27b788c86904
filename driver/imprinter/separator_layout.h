#pragma once

// Where the date and time fields' separators go: the separator text drawn for
// a date and time mode, the glyph entries of the separator font and the
// length the date and time take on the page.
#include <string>

#include "driver/imprinter/impr_separator_font_payload.h"
#include "platform/windows.h"

// Mode 3: the date separator twice; 4: the time separator twice; 5: the date
// separator twice, a blank, the time separator twice (each only when set);
// every other mode: empty. The separators are narrow, empty when not set;
// "twice" is the first character (byte) written two times.
std::string SeparatorTextFor(BYTE byDateTimeMode, const std::string& dateSeparator, const std::string& timeSeparator);

struct SeparatorLayout {
    // Each (cell, width) as computed; the page's send exchanges the bytes at
    // 0 and 180 degrees.
    SeparatorGlyphEntries entries{};
    // The dot lines the date and time take.
    LONG lDateTimeLength = 0;
};

// From the separator strip's widths and length, and the digits' pitch and
// width: at 0 and 180 degrees the fields grow by the separators' cell (the
// strip length shared among the drawn separators) and a digit is a pitch
// long; at other rotations by the separators' widths, and a digit is its
// width long.
SeparatorLayout LayOutSeparators(BYTE byDateTimeMode, LONG lRotation, bool bDateSeparatorSet, bool bTimeSeparatorSet,
                                 const SeparatorWidths& widths, DWORD dwSeparatorLength, LONG lDigitPitch,
                                 LONG lDigitWidth);

// Exchanges the two bytes of every entry.
SeparatorGlyphEntries ExchangeEntryBytes(const SeparatorGlyphEntries& entries);
