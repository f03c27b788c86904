#pragma once

// Where the counter, the text and the date and time start on the page, and
// the orientation code the fonts are sent with. Positions are in 1/1200 of
// the top offset's unit; a length of n dot lines adds n x 1200 / 100.
#include "platform/windows.h"

struct ImprintLayout {
    BYTE byOrientation = 0;  // 0 for 0, 1 for 180, 2 for 90, 3 for 270 degrees
    DWORD dwCounterPosition = 0;
    DWORD dwTextPosition = 0;
    DWORD dwDateTimePosition = 0;
    bool operator==(const ImprintLayout&) const = default;
};

// The top offset times 1200, truncated toward zero (0 for a value that is not
// a number, held to the 32-bit range).
LONG ImprintTopPosition(float fTopOffset);

// At 0 and 270 degrees the date and time come first, then the text, then the
// counter; at 90 and 180 degrees the counter first, then the text, then the
// date and time. Any other rotation: code 0 and every position 0.
ImprintLayout LayOutImprint(LONG lRotation, LONG lTop, LONG lDateTimeLength, DWORD dwTextLength, BYTE byCounterDigits,
                            LONG lDigitPitch);
