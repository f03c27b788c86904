/*
 * Rewrites a converted scan window in four steps whose order matters, since each works on the
 * fields the earlier ones left. Line art becomes gray JPEG first, so the later steps treat it as
 * gray; the line limit comes last, because the line multiple depends on whether the window has
 * become JPEG.
 */
#include "driver/settings/j82_window_rules.h"

#include "driver/settings/window_geometry.h"

namespace {

using namespace WindowField;
using namespace WindowValue;

constexpr LONG kLongScanTruncation = 20;

// JPEG at the quality ceiling; a fixed page length makes it the fixed-length
// JPEG and the mark goes.
void MakeJPEG(WindowDescriptor& window, BYTE qualityCeiling)
{
    window.Set(JPEGQuality, qualityCeiling);
    // The mark is read before it is cleared below, since it decides the compression type.
    const bool fixedLength = window.Get(FixedLengthMark) != 0;
    window.Set(CompressType, fixedLength ? kJPEGFixedLength : kJPEG);
    window.Set(FixedLengthMark, 0);
}

std::int64_t PixelsAcross(const WindowDescriptor& window, std::int64_t xres)
{
    // Width 10200 at 200 dpi gives 10200 x 10 / 12 = 8500, then 8500 x 200 / 1000 = 1700 pixels.
    // The 64-bit type keeps the products from overflowing.
    return std::int64_t{window.Get(Width)} * 10 / 12 * xres / 1000;
}

}  // namespace

// The limit does not grow evenly: 200 dpi allows 47200 lines, 300 dpi 65400 and 600 dpi 35400.
std::int64_t J82LongestLinesPerSide(std::int64_t yres)
{
    if (yres < 300) return yres * 236;
    if (yres == 300) return 65400;
    return yres * 59;
}

void ApplyJ82WindowRules(WindowDescriptor& window, LONG& firstTruncation, LONG& secondTruncation,
                         const EngineInquiryData& inquiry, const DWORD (&alignments)[4], BYTE qualityCeiling)
{
    if (window.Get(ImageComp) == kLineArt) {
        window.Set(ImageComp, kGray);
        window.Set(BitsPerChannel, 8);
        window.Set(CompressArg, 4);
        MakeJPEG(window, qualityCeiling);
        // Gray at 8 bits takes one byte per pixel, so the rounded pixel count serves directly as
        // the bytes per line.
        const std::int64_t pixels =
            RoundUpTo(PixelsAcross(window, window.Get(XRes)), inquiry.Get(InquiryField::GrayPixelBound));
        SetBytesPerLine(window, static_cast<std::uint32_t>(pixels));
    }

    // Read after the line-art step, so a window converted there counts as gray from here on.
    const BYTE imageComp = window.Get(ImageComp);
    if (window.Get(Length) > kJ82LongestJPEGFreeLength && !IsJPEGWindow(window) && imageComp != kLineArt) {
        if (imageComp == kColour) window.Set(CompressArg, 3);
        if (imageComp == kGray) window.Set(CompressArg, 4);
        MakeJPEG(window, qualityCeiling);
    }

    if (window.Get(XRes) == 200) {
        window.Set(XRes, 300);
        // Replaces the bytes per line computed for 200 dpi, including those of the line-art step.
        const std::int64_t pixels = RoundUpTo(PixelsAcross(window, 300), PixelBoundFor(imageComp, inquiry));
        SetBytesPerLine(window, static_cast<std::uint32_t>(BytesForPixels(imageComp, pixels)));
    }

    const std::int64_t yres = window.Get(YRes);
    const bool duplex = IsDuplexWindow(window);
    // The line count of a duplex window covers both sides, while the limit applies to one.
    const std::int64_t linesPerSide = duplex ? LineCountOf(window) / 2 : LineCountOf(window);
    const std::int64_t longest = J82LongestLinesPerSide(yres);
    if (linesPerSide > longest && firstTruncation != 0) {
        firstTruncation = kLongScanTruncation;
        secondTruncation = kLongScanTruncation;
        const std::int64_t lines =
            RoundDownTo(duplex ? 2 * longest : longest, LineMultipleFor(duplex, IsJPEGWindow(window), alignments));
        SetLineCount(window, static_cast<std::uint32_t>(lines));
        // Duplex at 200 dpi, before rounding: 2 x 47200 = 94400 lines, x 1200 / 200 = 566400,
        // halved to a Length of 283200 for one side. A zero resolution gives length 0 instead of a
        // division by zero.
        std::int64_t length = yres != 0 ? lines * 1200 / yres : 0;
        if (duplex) length /= 2;
        window.Set(Length, static_cast<std::uint32_t>(length));
    }
}
