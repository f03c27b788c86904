/*
 * Works out where the parts of an imprint start by adding their lengths to the top position in
 * printing order. Sums are kept in 64 bits and reduced to 32 only when a position is stored.
 */
#include "driver/imprinter/imprint_layout.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace {

std::int64_t DotLinesToPosition(std::int64_t lines) { return lines * 1200 / 100; }

// A negative position wraps to its two's complement form: -12 becomes 0xFFFFFFF4.
DWORD Position(std::int64_t value) { return static_cast<DWORD>(static_cast<std::uint64_t>(value) & 0xFFFFFFFFu); }

}  // namespace

LONG ImprintTopPosition(float fTopOffset)
{
    const float scaled = fTopOffset * 1200;
    // A NaN would pass both range tests below and reach the cast, whose result would be undefined.
    if (std::isnan(scaled)) return 0;
    // As a float the maximum rounds up to 2^31, so the comparison must include equality.
    if (scaled >= static_cast<float>(std::numeric_limits<LONG>::max())) return std::numeric_limits<LONG>::max();
    if (scaled <= static_cast<float>(std::numeric_limits<LONG>::min())) return std::numeric_limits<LONG>::min();
    return static_cast<LONG>(scaled);
}

ImprintLayout LayOutImprint(LONG lRotation, LONG lTop, LONG lDateTimeLength, DWORD dwTextLength, BYTE byCounterDigits,
                            LONG lDigitPitch)
{
    ImprintLayout layout;
    const std::int64_t top = lTop;
    switch (lRotation) {
    case 0:
    case 270: {
        layout.byOrientation = lRotation == 0 ? 0 : 3;
        // With top 1200, a date of 50 lines and a text of 100, the text starts at 1800 and the
        // counter at 3000.
        const std::int64_t text = top + DotLinesToPosition(lDateTimeLength);
        layout.dwDateTimePosition = Position(top);
        layout.dwTextPosition = Position(text);
        layout.dwCounterPosition = Position(text + DotLinesToPosition(dwTextLength));
        break;
    }
    case 90:
    case 180: {
        layout.byOrientation = lRotation == 90 ? 2 : 1;
        // Six digits at pitch 8 take 48 dot lines, which adds 576.
        const std::int64_t text = top + static_cast<std::int64_t>(byCounterDigits) * lDigitPitch * 1200 / 100;
        layout.dwCounterPosition = Position(top);
        layout.dwTextPosition = Position(text);
        layout.dwDateTimePosition = Position(text + DotLinesToPosition(dwTextLength));
        break;
    }
    default: break;
    }
    return layout;
}
