#pragma once

// The J82's own changes to a converted scan window, applied after the
// engine's conversion of every source:
//
// 1. Line art is scanned as gray JPEG (the host turns it into black and
//    white with the stream's threshold, ConvertToBWThreshold in the
//    metadata): ImageComp 2, 8 bits, CompressArg 4, the quality ceiling,
//    CompressType 3 when the fixed-length mark is set (the mark is then
//    cleared), else 2; the bytes per line are Width x 10 / 12 x XRes / 1000
//    rounded up to GrayPixelBound. HalftoneNum, Threshold, RIF and the
//    drop-out bits stay as the line-art window had them.
// 2. A window longer than 17600 (1/1200 inch, 14 2/3 inches) that is not
//    JPEG becomes JPEG the same way (CompressArg 3 for colour, 4 for gray).
// 3. At 200 dpi the engine scans at 300 across: XRes := 300 (YRes stays) and
//    the bytes per line are computed again at 300 dpi, rounded up to the
//    image kind's pixel bound (BytesForPixels, window_geometry.h).
// 4. A side may be at most YRes x 236 lines below 300 dpi, 65400 at 300 and
//    YRes x 59 above. A window whose length is open (first truncation length
//    non-zero) and whose lines per side exceed that gets both truncation
//    lengths 20 and the longest count (doubled for duplex) rounded down to
//    its line multiple; Length follows the count.
#include "driver/device/engine_inquiry_data.h"
#include "driver/device/window_descriptor.h"
#include "platform/windows.h"

inline constexpr std::uint32_t kJ82LongestJPEGFreeLength = 17600;

// The longest scan in lines per side at the resolution.
std::int64_t J82LongestLinesPerSide(std::int64_t yres);

void ApplyJ82WindowRules(WindowDescriptor& window, LONG& firstTruncation, LONG& secondTruncation,
                         const EngineInquiryData& inquiry, const DWORD (&alignments)[4], BYTE qualityCeiling);
