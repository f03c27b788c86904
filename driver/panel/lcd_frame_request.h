#pragma once

// The frame request of WriteToLCD: "F<first>N<count>", the count 1 when only
// the first frame is given; numbers as "%d" reads them (leading blanks and a
// sign allowed).
#include <optional>

#include "platform/windows.h"

struct LCDFrameRequest {
    long long firstFrame = 0;
    long long frameCount = 1;
};

// No value when the text is null or holds no number after "F".
std::optional<LCDFrameRequest> ParseLCDFrameRequest(const WCHAR* text);
