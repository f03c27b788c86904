// Where the frame lies and how many lines and bytes the engine delivers,
// overscan cases included.
#include <gtest/gtest.h>

#include "driver/settings/window_geometry.h"
#include "tests/common/j82_model/j82_profile.h"

namespace {

using namespace WindowField;

FrameRequest LetterOnTheFeeder()
{
    FrameRequest r;
    r.width = 8500;
    r.length = 11000;
    r.sheetFeeder = true;
    return r;
}

FrameLimits J82Limits()
{
    FrameLimits l;
    l.adfMaxWidth = 2592;
    l.margin = 500;
    return l;
}

TEST(FramePlacement, CentresAClosedFrameOnTheFeeder)
{
    const FramePlacement p = PlaceFrame(LetterOnTheFeeder(), J82Limits());
    EXPECT_EQ(p.xStart, 84);
    EXPECT_EQ(p.yStart, 0);
    EXPECT_EQ(p.widthThousandths, 8500);
    EXPECT_EQ(p.lengthThousandths, 11000);

    FrameRequest moved = LetterOnTheFeeder();
    moved.left = 1000;
    moved.top = 250;
    const FramePlacement q = PlaceFrame(moved, J82Limits());
    EXPECT_EQ(q.xStart, 1200);  // an explicit left edge is not centred
    EXPECT_EQ(q.yStart, 300);
}

TEST(FramePlacement, OpensTheWidthByTheMargin)
{
    struct Case {
        const char* what;
        std::int64_t left, width;
        std::int64_t xStart, w;
    };
    const Case cases[] = {
        // Inside the margin: the frame grows by the margin and the start,
        // and starts at 1.
        {"near the edge", 300, 7000, 1, 7000 + 500 + 300},
        // Far enough from the edge: a margin on each side.
        {"far from the edge", 1000, 4000, 1200 - 600, 4000 + 1000},
        // Centred at 84 first; with the margin the frame passes the feeder
        // and is cut to it, from 0.
        {"centred letter", 0, 8500, 0, 2592 * 40 / 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FrameRequest r = LetterOnTheFeeder();
        r.widthOpen = true;
        r.left = c.left;
        r.width = c.width;
        const FramePlacement p = PlaceFrame(r, J82Limits());
        EXPECT_EQ(p.xStart, c.xStart);
        EXPECT_EQ(p.widthThousandths, c.w);
    }
}

TEST(FramePlacement, CutsAFrameWiderThanTheFeeder)
{
    FrameRequest r = LetterOnTheFeeder();
    r.width = 9000;
    r.left = 500;
    const FramePlacement closed = PlaceFrame(r, J82Limits());
    EXPECT_EQ(closed.widthThousandths, 2592 * 40 / 12);
    EXPECT_EQ(closed.xStart, 0);

    // With the width open the engine's overscan width is the limit.
    FrameLimits limits = J82Limits();
    limits.overscanWidth = 2700;
    r.widthOpen = true;
    const FramePlacement open = PlaceFrame(r, limits);
    EXPECT_EQ(open.widthThousandths, 2700 * 40 / 12);
    EXPECT_EQ(open.xStart, 0);
}

TEST(FramePlacement, OpensTheLengthByTheTruncationOnAFeederAndByTheMarginElsewhere)
{
    FrameLimits limits = J82Limits();
    limits.firstTruncation = 200;
    limits.secondTruncation = 200;
    FrameRequest feeder = LetterOnTheFeeder();
    feeder.lengthOpen = true;
    feeder.top = 100;
    const FramePlacement f = PlaceFrame(feeder, limits);
    EXPECT_EQ(f.lengthThousandths, 11000 + 400 * 10 / 6);
    EXPECT_EQ(f.yStart, 120);

    FrameRequest tray = feeder;
    tray.sheetFeeder = false;
    const FramePlacement near = PlaceFrame(tray, limits);
    EXPECT_EQ(near.lengthThousandths, 11000 + 500 + 100);
    EXPECT_EQ(near.yStart, 0);  // 0 here, where the width's near case starts at 1
    tray.top = 1000;
    const FramePlacement far = PlaceFrame(tray, limits);
    EXPECT_EQ(far.lengthThousandths, 11000 + 1000);
    EXPECT_EQ(far.yStart, 1200 - 600);
}

TEST(FramePlacement, HoldsAFlatbedToItsBed)
{
    FrameLimits limits = J82Limits();
    limits.flatbedMaxLength = 3300;  // 11 inches
    FrameRequest bed;
    bed.flatbed = true;
    bed.width = 8500;
    bed.length = 11000;
    bed.top = 1000;
    bed.lengthOpen = true;
    // 1000 + 1000 from the margin is past 11000: the rest of the bed.
    const FramePlacement p = PlaceFrame(bed, limits);
    EXPECT_EQ(p.yStart, 600);
    EXPECT_EQ(p.lengthThousandths, (3300 * 4 - 600) * 10 / 12);
    EXPECT_EQ(p.xStart, 0);  // a flatbed frame is not centred
}

WindowDescriptor Window(BYTE imageComp, WORD dpi, std::uint32_t length, BYTE capabilities, BYTE compress)
{
    WindowDescriptor w;
    w.Set(ImageComp, imageComp);
    w.Set(XRes, dpi);
    w.Set(YRes, dpi);
    w.Set(Length, length);
    w.Set(SetCapEx1, capabilities);
    w.Set(CompressType, compress);
    return w;
}

TEST(WindowCounts, AlignLinesAndPixelsForTheCase)
{
    static constexpr DWORD kAlignments[4] = {16, 16, 8, 8};
    EngineInquiryData inquiry = j82test::J82Inquiry();
    inquiry.Set(InquiryField::ColorPixelBound, 8);
    inquiry.Set(InquiryField::GrayPixelBound, 4);
    inquiry.Set(InquiryField::LineartPixelBound, 32);
    struct Case {
        const char* what;
        WindowDescriptor window;
        std::int64_t width;
        std::uint32_t lines, bytes, length;
    };
    const Case cases[] = {
        // 3300 a side, 6600 up to 16 (twice the duplex JPEG alignment);
        // 2550 pixels up to 2552.
        {"duplex colour JPEG", Window(5, 300, 13200, 0x10, 2), 8500, 6608, 2552 * 3, 13216},
        // Duplex non-JPEG: a multiple of 32.
        {"duplex gray", Window(2, 300, 13200, 0x10, 0), 8500, 6624, 2552, 13248},
        // Simplex JPEG: a multiple of 8; 3300 is one.
        {"simplex gray JPEG", Window(2, 300, 13200, 0x80, 2), 8500, 3304, 2552, 13216},
        // Line art: pixels up to 32, bytes of 8 pixels.
        {"simplex line art", Window(0, 200, 13200, 0x00, 0), 8500, 2208, (1728 + 7) / 8, 13248},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WindowDescriptor w = c.window;
        ApplyLineAndPixelCounts(w, c.width, inquiry, kAlignments, true);
        EXPECT_EQ(LineCountOf(w), c.lines);
        EXPECT_EQ(BytesPerLineOf(w), c.bytes);
        EXPECT_EQ(w.Get(Length), c.length);
        EXPECT_EQ(w.Get(Width), 0u);  // a second-generation engine keeps Width
    }
}

TEST(WindowCounts, OnAClassicEngineUseTheJPEGBoundAndRecomputeTheWidth)
{
    static constexpr DWORD kNone[4] = {0, 1, 0, 1};
    WindowDescriptor w = Window(5, 300, 13200, 0x00, 2);
    ApplyLineAndPixelCounts(w, 8500, j82test::J82Inquiry(), kNone, false);
    EXPECT_EQ(BytesPerLineOf(w), 2552u * 3);  // pixels to a multiple of 8
    EXPECT_EQ(w.Get(Width), 2552u * 1200 / 300);
    EXPECT_EQ(LineCountOf(w), 3300u);  // alignments of 0 and 1 align nothing
}

TEST(WindowCounts, DoNotDivideByAMissingResolution)
{
    static constexpr DWORD kAlignments[4] = {16, 16, 8, 8};
    WindowDescriptor w = Window(5, 0, 13200, 0x10, 2);
    ApplyLineAndPixelCounts(w, 8500, j82test::J82Inquiry(), kAlignments, false);
    EXPECT_EQ(LineCountOf(w), 0u);
    EXPECT_EQ(w.Get(Length), 0u);
    EXPECT_EQ(w.Get(Width), 0u);
}

}  // namespace
