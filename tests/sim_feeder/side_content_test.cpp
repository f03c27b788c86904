// Line tags and side contents from image files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/feeder/line_tag.h"
#include "sim/feeder/pnm_content.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(LineTag, RoundTripsAndRejectsDamage)
{
    Bytes line(12, 0);
    const sim::LineTag tag{513, sim::SheetSide::Back, 0x012345};
    sim::WriteLineTag(tag, line);
    EXPECT_EQ(sim::ReadLineTag(line), tag);
    line[5] ^= 1;
    EXPECT_EQ(sim::ReadLineTag(line), std::nullopt);
    EXPECT_EQ(sim::ReadLineTag(Bytes(4, 0xA5)), std::nullopt);
}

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

    Bytes colour(9);
    content->RenderLine(0, sim::LineFormat{sim::LineKind::Color, 3, 9}, colour);
    EXPECT_EQ(colour, (Bytes{255, 0, 0, 40, 40, 40, 255, 255, 255}));
    Bytes gray(3);
    content->RenderLine(0, sim::LineFormat{sim::LineKind::Gray, 3, 3}, gray);
    EXPECT_EQ(gray, (Bytes{76, 40, 255}));
    Bytes lineArt(1);
    content->RenderLine(0, sim::LineFormat{sim::LineKind::LineArt, 3, 1}, lineArt);
    EXPECT_EQ(lineArt, (Bytes{0xC0}));
    content->RenderLine(1, sim::LineFormat{sim::LineKind::Gray, 3, 3}, gray);
    EXPECT_EQ(gray, (Bytes{255, 255, 255}));
}

TEST(PnmContent, BitmapAndScaledGrey)
{
    const auto bitmap = sim::PnmContentFromBytes(Pnm("P4 3 1\n", {0xA0}));
    ASSERT_TRUE(bitmap);
    Bytes gray(3);
    bitmap->RenderLine(0, sim::LineFormat{sim::LineKind::Gray, 3, 3}, gray);
    EXPECT_EQ(gray, (Bytes{0, 255, 0}));

    const auto grey15 = sim::PnmContentFromBytes(Pnm("P5 2 1 15\n", {15, 5}));
    ASSERT_TRUE(grey15);
    Bytes two(2);
    grey15->RenderLine(0, sim::LineFormat{sim::LineKind::Gray, 2, 2}, two);
    EXPECT_EQ(two, (Bytes{255, 85}));
}

TEST(PnmContent, MalformedFilesAreRefused)
{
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
