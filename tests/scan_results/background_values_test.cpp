/*
 * Checks the background calculations one by one on small hand-made rasters: the mean per channel,
 * the last content line of a chunk, the fill byte of a side, and the sizes and window of a
 * background scan. The helpers build a window with just its image type and line length, and lines
 * of known values, so that each expected number can be worked out by hand. The cases sit in tables
 * and share no state, and each names its inputs in full.
 */
#include <gtest/gtest.h>

#include <vector>

#include "driver/scan/background_fill.h"
#include "driver/scan/background_window.h"
#include "driver/scan/state/background_averages.h"
#include "driver/scan/trailing_background.h"
#include "tests/common/j82_model/j82_profile.h"

namespace {

// The default of 12 bytes a line is four colour pixels, the length of the lines that most colour
// cases use.
WindowDescriptor WindowOf(BYTE imageComp, DWORD bytesPerLine = 12)
{
    WindowDescriptor window;
    window.Set(WindowField::ImageComp, imageComp);
    SetBytesPerLine(window, bytesPerLine);
    return window;
}

// A colour line of pixels that all hold the same three channel values.
// (Sized first and filled: a growing insert draws false -Warray-bounds and
// -Wstringop-overflow warnings from g++ 12 at -O3.)
std::vector<BYTE> ColourLine(size_t pixels, BYTE r, BYTE g, BYTE b)
{
    std::vector<BYTE> line(3 * pixels);
    for (size_t i = 0; i < pixels; ++i) {
        line[3 * i] = r;
        line[3 * i + 1] = g;
        line[3 * i + 2] = b;
    }
    return line;
}

std::vector<BYTE> Joined(std::vector<BYTE> a, const std::vector<BYTE>& b)
{
    // The first line is taken by value, so the caller's own vector stays as it was.
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(BackgroundAverages, OneMeanPerChannelOfTheInterleavedPixels)
{
    struct Case {
        const char* what;
        BYTE imageComp;
        std::vector<BYTE> raster;
        bool duplex;
        BackgroundAverages expected;
    };
    // Means are taken per channel over whole pixels. In the mixed case red is (0 + 20) / 2 = 10,
    // green (50 + 70) / 2 = 60 and blue (250 + 230) / 2 = 240. Duplex splits the raster in half,
    // so gray gives (100 + 110) / 2 = 105 and (200 + 220) / 2 = 210. Gray uses the first entry
    // alone and leaves the other two at 0. In the last case each side has 2 bytes, less than one
    // pixel, and its averages stay 0.
    const Case cases[] = {
        // Taken as runs of a third of the line each, these lines would mix
        // the channels into near-equal means.
        {"colour simplex", WindowValue::kColour, ColourLine(4, 10, 100, 200), false, {{10, 100, 200}, {0, 0, 0}}},
        {"colour duplex",
         WindowValue::kColour,
         Joined(ColourLine(4, 10, 100, 200), ColourLine(4, 240, 30, 60)),
         true,
         {{10, 100, 200}, {240, 30, 60}}},
        {"colour, mixed pixels", WindowValue::kColour, {0, 50, 250, 20, 70, 230}, false, {{10, 60, 240}, {0, 0, 0}}},
        {"gray simplex", WindowValue::kGray, {100, 110, 120, 130}, false, {{115, 0, 0}, {0, 0, 0}}},
        {"gray duplex", WindowValue::kGray, {100, 110, 200, 220}, true, {{105, 0, 0}, {210, 0, 0}}},
        {"colour line shorter than a pixel", WindowValue::kColour, {50, 60, 70, 80}, true, {{0, 0, 0}, {0, 0, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ComputeBackgroundAverages(WindowOf(c.imageComp), c.raster, c.duplex), c.expected);
    }
}

// A chunk of gray lines, each of one value.
std::vector<BYTE> GrayChunk(const std::vector<BYTE>& lineValues, DWORD bytesPerLine)
{
    std::vector<BYTE> data;
    // Each value is repeated over a whole line, so {0, 0, 20} at 8 bytes a line becomes 24 bytes.
    for (BYTE v : lineValues) data.insert(data.end(), bytesPerLine, v);
    return data;
}

TEST(TrailingBackground, TheLastLineThatIsNotBackground)
{
    constexpr DWORD kBpl = 8;
    const WindowDescriptor gray = WindowOf(WindowValue::kGray, kBpl);
    const WindowDescriptor colour = WindowOf(WindowValue::kColour, 12);
    const WindowDescriptor lineArt = WindowOf(WindowValue::kLineArt, 4);

    // 30 lines: ten of content, then twenty within 200 +- 5.
    std::vector<BYTE> values(30, 180);
    // One step outside the tolerance, since 200 - 5 = 195 is the lowest value still taken as
    // background. This is the tenth line, so the expected count ends in 10.
    values[9] = 194;  // darker by 6
    // The values sit exactly on both limits, 195 and 205, which shows that the limits themselves
    // count as background.
    for (size_t i = 10; i < 30; ++i) values[i] = static_cast<BYTE>(i % 2 ? 205 : 195);
    const std::vector<BYTE> grayCut = GrayChunk(values, kBpl);
    const std::vector<BYTE> grayBackground = GrayChunk(std::vector<BYTE>(30, 203), kBpl);
    std::vector<BYTE> lighterLast = grayBackground;
    // Only the last line goes past 205, so the count must run to the chunk's end although the 29
    // lines before it are background.
    for (DWORD i = 0; i < kBpl; ++i) lighterLast[lighterLast.size() - 1 - i] = 206;
    // A dark background (reference 20) takes darker lines for background.
    const std::vector<BYTE> darkerOnDark = GrayChunk({0, 0, 20}, kBpl);
    // Colour: only the blue channel of the second line differs.
    const std::vector<BYTE> blueLine =
        Joined(Joined(ColourLine(4, 50, 100, 150), ColourLine(4, 50, 100, 180)), ColourLine(4, 50, 100, 150));
    // Line art: 4 bytes per line allow 5 x 32 / 255 = 0 set bits.
    const std::vector<BYTE> lineArtChunk = {0, 0, 0, 0, 0x01, 0, 0, 0, 0, 0, 0, 0};

    struct Case {
        const char* what;
        const WindowDescriptor* window;
        DWORD bpl;
        std::array<BYTE, 3> reference;
        const std::vector<BYTE>* data;
        DWORD bytes;
        DWORD expected;
    };
    // The answer is the lines before the chunk, here 1000, plus the number of the last content
    // line counted from 1. When no content line is found, or no whole line is there, it is the
    // separate value 777. The blue line is second of three, so it gives 1002 although background
    // follows it. The last case announces 800 bytes but holds 24, or three lines, and all three
    // are too dark for a reference of 200, which gives 1003.
    const Case cases[] = {
        {"gray, last 20 lines background", &gray, kBpl, {200, 0, 0}, &grayCut, 30 * kBpl, 1000 + 10},
        {"gray, background everywhere", &gray, kBpl, {200, 0, 0}, &grayBackground, 30 * kBpl, 777},
        {"gray, last line lighter by more", &gray, kBpl, {200, 0, 0}, &lighterLast, 30 * kBpl, 1000 + 30},
        {"gray, darker lines on a dark background", &gray, kBpl, {20, 0, 0}, &darkerOnDark, 3 * kBpl, 777},
        {"colour, one channel differs", &colour, 12, {50, 100, 150}, &blueLine, 36, 1000 + 2},
        {"line art, one set bit", &lineArt, 4, {0, 0, 0}, &lineArtChunk, 12, 1000 + 2},
        {"less than one line", &gray, kBpl, {200, 0, 0}, &grayCut, kBpl - 1, 777},
        {"no bytes", &gray, kBpl, {200, 0, 0}, &grayCut, 0, 777},
        // An announced length past the data is held to the data.
        {"bytes beyond the buffer", &gray, kBpl, {200, 0, 0}, &darkerOnDark, 100 * kBpl, 1000 + 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The 5 is the tolerance around the reference that the gray values above are built on.
        TrailingBackgroundCheck check{c.window, c.bpl, c.reference, 5};
        EXPECT_EQ(BackgroundTrailingLines(check, *c.data, c.bytes, 1000, 777), c.expected);
    }
}

TEST(BackgroundFill, TheFillByteOfEachSide)
{
    const std::vector<BYTE> grayRaster = {10, 20, 30, 40, 200, 210, 220, 230};
    // At 4 bytes a line the front half has 1 of its 32 bits set and the back half all 32.
    const std::vector<BYTE> fewBits = {0x01, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF};
    const std::vector<BYTE> singleLine = {90, 100, 110, 120};
    struct Case {
        const char* what;
        BYTE imageComp;
        const std::vector<BYTE>* raster;
        bool singleLine, back;
        BYTE expected;
    };
    // Gray takes the mean of the side's line: 100 / 4 = 25 for the front and 860 / 4 = 215 for the
    // back. Line art gives a whole byte of clear or set bits, not a mean. A one-line raster has no
    // back half, so the back gets the same line, 420 / 4 = 105.
    const Case cases[] = {
        {"gray front", WindowValue::kGray, &grayRaster, false, false, 25},
        {"gray back from the back half", WindowValue::kGray, &grayRaster, false, true, 215},
        {"line art, few set bits", WindowValue::kLineArt, &fewBits, false, false, 0x00},
        {"line art, many set bits", WindowValue::kLineArt, &fewBits, false, true, 0xFF},
        {"one-line raster serves the back", WindowValue::kGray, &singleLine, true, true, 105},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BackgroundFillSource source{*c.raster, c.singleLine, c.back, 4};
        EXPECT_EQ(BackgroundFillByte(WindowOf(c.imageComp, 4), source), c.expected);
    }
    // An empty raster has nothing to average and must give 0 instead of dividing by its size.
    BackgroundFillSource none{{}, false, false, 4};
    EXPECT_EQ(BackgroundFillByte(WindowOf(WindowValue::kGray, 4), none), 0);
}

TEST(BackgroundWindow, OneLineOverTheFeedersFullWidth)
{
    EngineInquiryData inquiry = j82test::J82Inquiry();
    inquiry.Set(InquiryField::ADFMaxWidth, 2550);
    struct Case {
        BYTE imageComp;
        WORD xres;
        DWORD line;
    };
    // The feeder's 2550 is a width at 300 dpi. It comes down to 2544 pixels, which is 318 whole
    // bytes of line art, 2544 bytes of gray or 3 x 2544 = 7632 of colour. At 200 dpi it is 2550 x
    // 200 / 300 = 1700 pixels, cut to 1696.
    const Case cases[] = {{WindowValue::kColour, 300, 7632},
                          {WindowValue::kGray, 300, 2544},
                          {WindowValue::kLineArt, 300, 318},
                          {WindowValue::kGray, 200, 1696}};
    for (const Case& c : cases) {
        // The window's own 5100 bytes a line must not show in the results, which follow from the
        // feeder's width.
        WindowDescriptor window = WindowOf(c.imageComp, 5100);
        window.Set(WindowField::XRes, c.xres);
        EXPECT_EQ(BackgroundLineBytes(window, inquiry), c.line);
        // Room for two lines is expected although the window does not ask for duplex.
        EXPECT_EQ(ScannedBackgroundSize(window, inquiry), 2 * c.line);
    }

    WindowDescriptor current = WindowOf(WindowValue::kColour, 7650);
    current.Set(WindowField::XRes, 300);
    current.Set(WindowField::XStart, 84);
    current.Set(WindowField::YStart, 12);
    SetLineCount(current, 6600);
    // The fields are given values that differ from the expected ones, so a field that is merely
    // copied over would be noticed. Of these bits 0x80 and 0x08 have to go, 0x01 is there before
    // and after, and 0x10 is added, which makes 0x11.
    current.Set(WindowField::SetCapEx1, 0x80 | 0x08 | 0x01);
    current.Set(WindowField::PagesPerJob, 0);
    current.Set(WindowField::FixedLengthMark, 1);
    current.Set(WindowField::BackgroundLines, 1);
    const WindowDescriptor scan = BackgroundScanWindow(current, inquiry, 7632);
    // Width is 4 x 2550 = 10200, not cut down like the line, which keeps the 7632 bytes passed in.
    EXPECT_EQ(scan.Get(WindowField::Width), 10200u);
    EXPECT_EQ(scan.Get(WindowField::XStart), 0u);
    EXPECT_EQ(scan.Get(WindowField::YStart), 0u);
    EXPECT_EQ(BytesPerLineOf(scan), 7632u);
    EXPECT_EQ(LineCountOf(scan), 1u);
    EXPECT_EQ(scan.Get(WindowField::SetCapEx1), 0x11);
    EXPECT_EQ(scan.Get(WindowField::PagesPerJob), 1);
    EXPECT_EQ(scan.Get(WindowField::MFDenable), 0x40);
    EXPECT_EQ(scan.Get(WindowField::FixedLengthMark), 0);
    EXPECT_EQ(scan.Get(WindowField::BackgroundLines), 0);

    WindowDescriptor duplex = WindowOf(WindowValue::kColour, 7650);
    // This size follows the window's own line length, unlike the two above: one line for simplex,
    // two for duplex.
    EXPECT_EQ(EngineBackgroundSize(duplex), 7650u);
    duplex.Set(WindowField::SetCapEx1, WindowValue::kDuplex);
    EXPECT_EQ(EngineBackgroundSize(duplex), 15300u);
}

}  // namespace
