/*
 * Turns a requested frame into a start position and size, then into the line count, bytes per line
 * and final length held by a window descriptor. PlaceFrame works on plain values alone, while
 * ApplyLineAndPixelCounts reads the descriptor and writes its results back into it. The placed
 * width is handed over as an argument; the length travels inside the descriptor, so it has to be
 * stored there before the counts are worked out.
 */
#include "driver/settings/window_geometry.h"

namespace {

using namespace WindowField;
using namespace WindowValue;

// value / divisor, 0 for a divisor of 0.
std::int64_t Over(std::int64_t value, std::int64_t divisor) { return divisor != 0 ? value / divisor : 0; }

// Centred on the feeder: the free width split evenly on both sides.
std::int64_t CentredStart(std::int64_t adfMaxWidth, std::int64_t widthThousandths)
{
    // With a maximum of 2550 and a width of 4000 this is (10200 - 4800) / 2 = 2700. A frame wider
    // than the feeder gives a negative start.
    return (adfMaxWidth * 4 - widthThousandths * 12 / 10) / 2;
}

}  // namespace

FramePlacement PlaceFrame(const FrameRequest& request, const FrameLimits& limits)
{
    FramePlacement p;
    const std::int64_t margin = limits.margin;
    const std::int64_t marginUnits = margin * 12 / 10;
    p.xStart = request.left * 12 / 10;
    p.yStart = request.top * 12 / 10;

    std::int64_t w = request.width;
    if (request.widthOpen) {
        // Centring before the margin is added keeps the frame centred: start 2700 and width 4000
        // become 2100 and 5000 with a margin of 500.
        if (!request.flatbed && p.xStart == 0) p.xStart = CentredStart(limits.adfMaxWidth, w);
        if (p.xStart < marginUnits) {
            w += margin + p.xStart * 10 / 12;
            // A start of 0 would meet the centring test further down and move the frame again.
            p.xStart = 1;
        } else {
            w += 2 * margin;
            p.xStart -= marginUnits;
        }
    }
    const std::int64_t widest = limits.adfMaxWidth * 40 / 12;
    if (w > widest) {
        w = request.widthOpen && limits.overscanWidth != 0 ? limits.overscanWidth * 40 / 12 : widest;
        // The else branch is skipped here, so a frame cut to the limit stays at 0 and is not
        // centred.
        p.xStart = 0;
    } else if (!request.flatbed && p.xStart == 0) {
        p.xStart = CentredStart(limits.adfMaxWidth, w);
    }
    p.widthThousandths = w;

    std::int64_t l = request.length;
    if (request.lengthOpen) {
        if (request.sheetFeeder) {
            l += (limits.firstTruncation + limits.secondTruncation) * 10 / 6;
        } else if (p.yStart < marginUnits) {
            l += margin + p.yStart * 10 / 12;
            p.yStart = 0;
        } else {
            l += 2 * margin;
            p.yStart -= marginUnits;
        }
        if (request.flatbed) {
            const std::int64_t bedUnits = limits.flatbedMaxLength * 4;
            const std::int64_t bedThousandths = limits.flatbedMaxLength * 40 / 12;
            // Compared in 1/1000 inch but cut in 1/1200. For a bed of 3500, a start of 6000 and a
            // length of 8000 reach 13000, past 11666, so the length becomes (14000 - 6000) * 10 /
            // 12 = 6666.
            if (p.yStart * 10 / 12 + l > bedThousandths) {
                if (p.yStart < bedUnits) {
                    l = (bedUnits - p.yStart) * 10 / 12;
                } else {
                    l = bedThousandths;
                    p.yStart = 0;
                }
            }
        }
    }
    p.lengthThousandths = l;
    return p;
}

std::uint32_t LineMultipleFor(bool duplex, bool jpeg, const DWORD (&alignments)[4])
{
    const DWORD alignment = duplex ? alignments[jpeg ? 2 : 0] : alignments[jpeg ? 3 : 1];
    if (alignment <= 1) return 1;
    // A duplex count covers both sides, so doubling the multiple leaves each side aligned: 16
    // gives 32.
    return duplex ? 2 * alignment : alignment;
}

BYTE PixelBoundFor(BYTE imageComp, const EngineInquiryData& inquiry)
{
    if (imageComp == kColour) return inquiry.Get(InquiryField::ColorPixelBound);
    if (imageComp == kGray) return inquiry.Get(InquiryField::GrayPixelBound);
    return inquiry.Get(InquiryField::LineartPixelBound);
}

std::int64_t RoundUpTo(std::int64_t value, std::int64_t multiple)
{
    if (multiple <= 1) return value;
    const std::int64_t rest = value % multiple;
    // Expects a value of 0 or more: 2541 with a multiple of 8 leaves 5 and becomes 2544.
    return rest == 0 ? value : value + (multiple - rest);
}

std::int64_t RoundDownTo(std::int64_t value, std::int64_t multiple)
{
    if (multiple <= 1) return value;
    return value - value % multiple;
}

std::int64_t BytesForPixels(BYTE imageComp, std::int64_t pixels)
{
    if (imageComp == kColour) return pixels * 3;
    if (imageComp == kLineArt || imageComp == kDitheredLineArt) return (pixels + 7) / 8;
    return pixels;
}

void ApplyLineAndPixelCounts(WindowDescriptor& window, std::int64_t widthThousandths, const EngineInquiryData& inquiry,
                             const DWORD (&alignments)[4], bool secondGeneration)
{
    const BYTE imageComp = window.Get(ImageComp);
    const bool jpeg = IsJPEGWindow(window);
    const bool duplex = IsDuplexWindow(window);
    const std::int64_t xres = window.Get(XRes);
    const std::int64_t yres = window.Get(YRes);

    std::int64_t pixelBound = PixelBoundFor(imageComp, inquiry);
    if (jpeg && !secondGeneration) pixelBound = 8;

    std::int64_t lines = std::int64_t{window.Get(Length)} * 10 / 12 * yres / 1000;
    if (duplex) lines *= 2;
    // Rounding follows the doubling, since the duplex multiple applies to both sides together. A
    // Length of 13200 at 300 gives 3300 lines, 6600 for duplex, then 6624 for a multiple of 32.
    lines = RoundUpTo(lines, LineMultipleFor(duplex, jpeg, alignments));

    std::int64_t pixels = widthThousandths * xres / 1000;
    pixels = RoundUpTo(pixels, pixelBound);
    if (!secondGeneration) window.Set(Width, static_cast<std::uint32_t>(Over(pixels * 1200, xres)));

    SetBytesPerLine(window, static_cast<std::uint32_t>(BytesForPixels(imageComp, pixels)));
    SetLineCount(window, static_cast<std::uint32_t>(lines));
    window.Set(BackgroundLines, 0);
    // Length is derived again from the rounded count so that the two agree: 6624 lines at 300 give
    // 26496, halved to 13248 per side.
    std::int64_t length = Over(lines * 1200, yres);
    if (duplex) length /= 2;
    window.Set(Length, static_cast<std::uint32_t>(length));
}
