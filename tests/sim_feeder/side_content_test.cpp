// Line tags and side contents from image files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/feeder/line_tag.h"
#include "sim/feeder/pnm_content.h"
#include "sim/feeder/side_content.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// A tag written into a 12-byte line must read back equal, while a damaged line and a buffer of
// four bytes must both give nullopt instead of a wrong tag.
TEST(LineTag, RoundTripsAndRejectsDamage)
{
    Bytes line(12, 0);
    const sim::LineTag tag{513, sim::SheetSide::Back, 0x012345};
    sim::WriteLineTag(tag, line);
    EXPECT_EQ(sim::ReadLineTag(line), tag);
    // Exclusive-or with 1 changes the byte whatever it holds, so the damage is certain without
    // knowing the tag's layout.
    line[5] ^= 1;
    EXPECT_EQ(sim::ReadLineTag(line), std::nullopt);
    EXPECT_EQ(sim::ReadLineTag(Bytes(4, 0xA5)), std::nullopt);
}

// The pixel bytes follow the header's last character directly, so a header has to end with the
// single whitespace that PNM puts before binary pixels.
Bytes Pnm(const std::string& header, const Bytes& pixels)
{
    Bytes b(header.begin(), header.end());
    b.insert(b.end(), pixels.begin(), pixels.end());
    return b;
}

TEST(PnmContent, ColourImageRendersInEveryKindWithWhiteOutside)
{
    // 2 x 1: red, then dark grey.
    const auto content = sim::PnmContentFromBytes(Pnm("P6\n# two pixels\n2 1\n255\n", {255, 0, 0, 40, 40, 40}));
    ASSERT_TRUE(content);

    // The line is three pixels wide but the image two, so the third pixel lies outside and must
    // come out as 255, 255, 255.
    Bytes colour(9);
    content->RenderLine(0, sim::LineFormat{sim::LineKind::Color, 3, 9}, colour);
    EXPECT_EQ(colour, (Bytes{255, 0, 0, 40, 40, 40, 255, 255, 255}));
    Bytes gray(3);
    content->RenderLine(0, sim::LineFormat{sim::LineKind::Gray, 3, 3}, gray);
    // Red weighs 0.299 in the usual luma sum: 0.299 * 255 is about 76. Equal components keep their
    // value, so 40 stays 40.
    EXPECT_EQ(gray, (Bytes{76, 40, 255}));
    Bytes lineArt(1);
    content->RenderLine(0, sim::LineFormat{sim::LineKind::LineArt, 3, 1}, lineArt);
    // 76 and 40 are both dark and set the two highest bits, giving 1100 0000. The white outside
    // pixel and the unused bits stay 0.
    EXPECT_EQ(lineArt, (Bytes{0xC0}));
    content->RenderLine(1, sim::LineFormat{sim::LineKind::Gray, 3, 3}, gray);
    EXPECT_EQ(gray, (Bytes{255, 255, 255}));
}

TEST(PnmContent, BitmapAndScaledGrey)
{
    // A set bit is black in P4: 0xA0 is 1010 0000, so the three pixels are black, white, black.
    const auto bitmap = sim::PnmContentFromBytes(Pnm("P4 3 1\n", {0xA0}));
    ASSERT_TRUE(bitmap);
    Bytes gray(3);
    bitmap->RenderLine(0, sim::LineFormat{sim::LineKind::Gray, 3, 3}, gray);
    EXPECT_EQ(gray, (Bytes{0, 255, 0}));

    // Samples are scaled from 0..15 to 0..255: 15 gives 255, and 5 * 255 / 15 gives 85.
    const auto grey15 = sim::PnmContentFromBytes(Pnm("P5 2 1 15\n", {15, 5}));
    ASSERT_TRUE(grey15);
    Bytes two(2);
    grey15->RenderLine(0, sim::LineFormat{sim::LineKind::Gray, 2, 2}, two);
    EXPECT_EQ(two, (Bytes{255, 85}));
}

// The test page's line pixel by pixel: every byte 0 but the pixels' own
// (a line art pixel below 128 sets its bit), then the tag at the start.
Bytes TestPageLine(std::uint16_t sheet, sim::SheetSide side, std::uint32_t y, const sim::LineFormat& format,
                   std::size_t size)
{
    Bytes line(size, 0);
    for (std::uint32_t x = 0; x < format.pixels; ++x) {
        switch (format.kind) {
        case sim::LineKind::Color:
            for (int c = 0; c < 3; ++c) {
                const std::size_t at = std::size_t{x} * 3 + static_cast<std::size_t>(c);
                // Checked for each byte, not each pixel: with 100 bytes, pixel 33 starts at byte
                // 99 and keeps just its first component.
                if (at < size) line[at] = sim::TestPagePixel(side, x, y, c);
            }
            break;
        case sim::LineKind::Gray:
            if (x < size) line[x] = sim::TestPagePixel(side, x, y, 0);
            break;
        case sim::LineKind::LineArt:
            if (x / 8 < size && sim::TestPagePixel(side, x, y, 0) < 128) {
                // The leftmost pixel is the highest bit: x = 10 sets 0x20 in byte 1.
                line[x / 8] = static_cast<std::uint8_t>(line[x / 8] | (0x80 >> (x % 8)));
            }
            break;
        }
    }
    // Comes last because the tag replaces the pattern at the start of the line.
    sim::WriteLineTag(sim::LineTag{sheet, side, y}, line);
    return line;
}

TEST(TestPage, EveryLineIsThePatternWithItsTagInEveryFormAndSize)
{
    struct Form {
        sim::LineFormat format;
        std::size_t size;  // the buffer handed to RenderLine
    };
    // 37 colour pixels take 111 bytes, and 77 line art pixels take 10 bytes with three bits
    // unused. Larger sizes check that the padding is 0.
    const Form forms[] = {
        {{sim::LineKind::Color, 37, 111}, 111}, {{sim::LineKind::Color, 37, 111}, 128},  // padded line
        {{sim::LineKind::Color, 37, 111}, 100},                                          // shorter than the pixels
        {{sim::LineKind::Gray, 501, 501}, 501}, {{sim::LineKind::Gray, 501, 501}, 520},
        {{sim::LineKind::LineArt, 77, 10}, 10}, {{sim::LineKind::LineArt, 77, 10}, 12},
    };
    for (const sim::SheetSide side : {sim::SheetSide::Front, sim::SheetSide::Back}) {
        const auto page = sim::TestPage(7, side);
        for (const Form& form : forms) {
            SCOPED_TRACE(testing::Message() << "kind " << int(form.format.kind) << ", size " << form.size);
            // The pattern repeats every 1200 lines.
            for (std::uint32_t y = 0; y < 1300; ++y) {
                // The filler makes padding that RenderLine leaves unwritten differ from the
                // expected 0.
                Bytes line(form.size, 0xEE);
                page->RenderLine(y, form.format, line);
                ASSERT_EQ(line, TestPageLine(7, side, y, form.format, form.size)) << "line " << y;
            }
        }
    }
}

TEST(PnmContent, MalformedFilesAreRefused)
{
    // 65536 * 65536 is 2^32, which a 32-bit product would wrap to 0, so that size tests the pixel
    // limit as well.
    const std::vector<Bytes> bad = {
        Pnm("P3 1 1 255\n", {1, 2, 3}),      // text form
        Pnm("P6 2 2 255\n", {1, 2, 3}),      // fewer pixels than announced
        Pnm("P5 1 1 0\n", {0}),              // maxval 0
        Pnm("P5 1 1 256\n", {0, 0}),         // two-byte samples
        Pnm("P5 0 1 255\n", {}),             // no width
        Pnm("P5 99999999999 1 255\n", {0}),  // absurd width
        Pnm("P5 65536 65536 255\n", {0}),    // more pixels than the engine takes
        Bytes{'P'},
    };
    for (const Bytes& b : bad) EXPECT_EQ(sim::PnmContentFromBytes(b), nullptr);
    EXPECT_EQ(sim::PnmContentFromFile("/nonexistent/page.pnm"), nullptr);
}

}  // namespace
