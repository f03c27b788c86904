/*
 * Chooses the separator characters for a mode and, once the caller has rasterised them, turns the
 * measured widths and strip length into glyph entries and a total length. Entries go by position:
 * 0 and 1 for the date, 2 for the blank between the fields, 3 and 4 for the time.
 */
#include "driver/imprinter/separator_layout.h"

namespace {

// Entries hold single bytes, so a larger value loses its high bits: 300 becomes 44.
std::uint8_t LowByte(LONG value) { return static_cast<std::uint8_t>(value & 0xFF); }

std::string Twice(const std::string& separator)
{
    if (separator.empty()) return std::string();
    return std::string(2, separator[0]);
}

}  // namespace

std::string SeparatorTextFor(BYTE byDateTimeMode, const std::string& dateSeparator, const std::string& timeSeparator)
{
    switch (byDateTimeMode) {
    case 3: return Twice(dateSeparator);
    case 4: return Twice(timeSeparator);
    case 5: return Twice(dateSeparator) + " " + Twice(timeSeparator);
    default: return std::string();
    }
}

SeparatorLayout LayOutSeparators(BYTE byDateTimeMode, LONG lRotation, bool bDateSeparatorSet, bool bTimeSeparatorSet,
                                 const SeparatorWidths& w, DWORD dwSeparatorLength, LONG lDigitPitch, LONG lDigitWidth)
{
    // A width of 0 counts as not drawn. Five drawn on a strip of 50 give a cell of 10; with none
    // drawn the cell is 0, which avoids a division by zero.
    LONG drawn = 0;
    for (const LONG width : w) drawn += width != 0 ? 1 : 0;
    const LONG c = drawn == 0 ? 0 : static_cast<LONG>(dwSeparatorLength) / drawn;
    const bool upright = lRotation == 0 || lRotation == 180;
    const LONG u = upright ? lDigitPitch : lDigitWidth;

    SeparatorLayout layout;
    auto entry = [&](std::size_t index, LONG width) { layout.entries[index] = {LowByte(c), LowByte(width)}; };
    // What the separators of the given widths add to the length.
    auto grow = [&](std::initializer_list<LONG> widths) {
        LONG sum = 0;
        for (const LONG width : widths) sum += width;
        // Upright, mode 3 with pitch 16 and cell 10 gives 8 * 16 + 2 * 10 = 148; at 90 degrees,
        // digit width 10 and separator widths of 4 give 80 + 8 = 88.
        layout.lDateTimeLength += upright ? static_cast<LONG>(widths.size()) * c : sum;
    };

    switch (byDateTimeMode) {
    case 0:
    case 3:
        layout.lDateTimeLength = 8 * u;
        if (bDateSeparatorSet) {
            entry(0, w[0]);
            entry(1, w[1]);
            grow({w[0], w[1]});
        }
        break;
    case 1:
    case 4:
        layout.lDateTimeLength = 6 * u;
        if (bTimeSeparatorSet) {
            entry(3, w[0]);
            entry(4, w[1]);
            grow({w[0], w[1]});
        }
        break;
    case 2:
    case 5:
        layout.lDateTimeLength = 14 * u;
        if (bDateSeparatorSet) {
            entry(0, w[0]);
            entry(1, w[1]);
            entry(2, w[2]);
            grow({w[0], w[1], w[2]});
        } else {
            // Without a date separator the mode 5 text starts with the blank, so the blank's width
            // comes first.
            entry(2, w[0]);
            grow({w[0]});
        }
        if (bTimeSeparatorSet) {
            const LONG a = bDateSeparatorSet ? w[0] : w[3];
            const LONG b = bDateSeparatorSet ? w[1] : w[4];
            entry(3, a);
            entry(4, b);
            grow({a, b});
        }
        break;
    default: break;
    }
    return layout;
}

SeparatorGlyphEntries ExchangeEntryBytes(const SeparatorGlyphEntries& entries)
{
    SeparatorGlyphEntries exchanged;
    for (std::size_t i = 0; i < entries.size(); ++i) exchanged[i] = {entries[i].second, entries[i].first};
    return exchanged;
}
