#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/common/gdi/gdi_surface.h"

namespace {

using j82test::FontSpec;
using j82test::GdiSurface;
using j82test::ScopedCodePage;
using j82test::ScopedTestRenderer;

std::string Picture(const std::vector<std::string>& rows)
{
    std::string out;
    for (const std::string& row : rows) out += row + "\n";
    return out;
}

// "A" is 0x41: its code row (row 2) has ink at columns 1 and 7; its bar is
// column 0 of rows 3..13. Each rotation is drawn at the point that puts the
// rotated cell onto the 12 dots of the surface.
TEST(TestGlyphRenderer, DrawsTheKnownGlyphAtEachEscapement)
{
    ScopedTestRenderer testGlyphs;
    const std::string empty = "............";
    const std::string bar0 = "#...........";
    const struct {
        int escapement;
        int x;
        int y;
        std::vector<std::string> rows;  // rows 0..13 of the surface
    } cases[] = {
        {0, 0, 0, {empty, empty, ".#.....#....", bar0, bar0, bar0, bar0, bar0, bar0, bar0, bar0, bar0, bar0, bar0}},
        {900,
         -2,
         8,
         {bar0, empty, empty, empty, empty, empty, bar0, ".###########", empty, empty, empty, empty, empty, empty}},
        {1800,
         11,
         14,
         {"..........#.", "..........#.", "..........#.", "..........#.", "..........#.", "..........#.",
          "..........#.", "..........#.", "..........#.", "..........#.", "..........#.", "...#.....#..", empty,
          empty}},
        {2700,
         14,
         0,
         {"###########.", "...........#", empty, empty, empty, empty, empty, "...........#", empty, empty, empty, empty,
          empty, empty}},
    };
    for (const auto& c : cases) {
        GdiSurface surface;
        surface.Use(FontSpec{.escapement = c.escapement});
        ASSERT_TRUE(TextOutA(surface.dc(), c.x, c.y, "A", 1));
        EXPECT_EQ(surface.Rows(0, 14), Picture(c.rows)) << c.escapement;
        EXPECT_EQ(surface.DotCount(), 13) << c.escapement;
    }
}

TEST(TestGlyphRenderer, MeasuresAFixedAdvanceAndCell)
{
    ScopedTestRenderer testGlyphs;
    const struct {
        FontSpec spec;
        int advance;
        int cell;
    } cases[] = {
        {FontSpec{}, 8, 14},
        {FontSpec{.width = 12, .escapement = 2700}, 12, 14},
        {FontSpec{.weight = FW_BOLD, .underline = true, .face = u"Microsoft Sans Serif"}, 8, 14},
        {FontSpec{.height = -20}, 13, 22},
        {FontSpec{.height = 20}, 12, 20},
    };
    for (const auto& c : cases) {
        GdiSurface surface;
        surface.Use(c.spec);
        SIZE wide{}, narrow{};
        ASSERT_TRUE(GetTextExtentPoint32W(surface.dc(), u"0123456789", 10, &wide));
        ASSERT_TRUE(GetTextExtentPoint32A(surface.dc(), "0123456789", 10, &narrow));
        EXPECT_EQ(wide.cx, 10 * c.advance);
        EXPECT_EQ(wide.cy, c.cell);
        EXPECT_EQ(narrow.cx, wide.cx);
        EXPECT_EQ(narrow.cy, wide.cy);
        INT widths[3] = {};
        ASSERT_TRUE(GetCharWidth32W(surface.dc(), u'/', u'1', widths));
        EXPECT_EQ(std::vector<INT>(widths, widths + 3), std::vector<INT>(3, c.advance));
        SIZE none{};
        ASSERT_TRUE(GetTextExtentPoint32A(surface.dc(), "", 0, &none));
        EXPECT_EQ(none.cx, 0);
        EXPECT_EQ(none.cy, c.cell);
    }
}

// "AB" bold and underlined in a wider surface: B (0x42) starts at column 8;
// the bars are two columns wide; the underline fills row 12 under both cells.
TEST(TestGlyphRenderer, DrawsBoldUnderlinedAndWideGlyphsInTheirCells)
{
    ScopedTestRenderer testGlyphs;
    {
        GdiSurface surface(24, 16);
        surface.Use(FontSpec{.weight = FW_BOLD, .underline = true});
        ASSERT_TRUE(TextOutW(surface.dc(), 0, 0, u"AB", 2));
        const std::string bars = "##......##..............";
        EXPECT_EQ(surface.Rows(0, 16),
                  Picture({std::string(24, '.'), std::string(24, '.'), ".#.....#.#....#.........", bars, bars, bars,
                           bars, bars, bars, bars, bars, bars, "################........", bars, std::string(24, '.'),
                           std::string(24, '.')}));
    }
    {
        GdiSurface surface(24, 4);
        surface.Use(FontSpec{.width = 12});
        ASSERT_TRUE(TextOutW(surface.dc(), 0, 0, u"AB", 2));
        EXPECT_EQ(surface.Rows(2, 2), Picture({".#.....#.....#....#.....", "#...........#..........."}));
    }
}

// An opaque background fills the text's cell first; the rest stays as it was.
TEST(TestGlyphRenderer, FillsTheCellOnAnOpaqueBackground)
{
    ScopedTestRenderer testGlyphs;
    GdiSurface surface(12, 16);
    std::memset(surface.bits(), 0xFF, surface.Stride() * 16);
    surface.Use(FontSpec{.escapement = 900});
    SetBkMode(surface.dc(), OPAQUE);
    SetBkColor(surface.dc(), RGB(0, 0, 0));
    ASSERT_TRUE(TextOutA(surface.dc(), 0, 8, "A", 1));
    // The cell turned upwards covers columns 0..13 of rows 0..7.
    const std::string bar = "...#########";
    EXPECT_EQ(surface.Rows(0, 10),
              Picture({"..#.........", "............", "............", "............", "............", "............",
                       "..#.........", bar, "############", "############"}));
}

// Narrow text is decoded in the ANSI code page before it is drawn: the glyph
// shows the low byte of the UTF-16 unit.
TEST(TestGlyphRenderer, DrawsNarrowTextInTheAnsiCodePage)
{
    ScopedTestRenderer testGlyphs;
    const struct {
        UINT codePage;
        const char* text;
        int length;
        int advances;
        const char* codeRow;
    } cases[] = {
        {1252, "\x80", 1, 1, "#.#.##......"},     // U+20AC
        {932, "\x82\xa0", 2, 1, ".#....#....."},  // U+3042, one character
        {932, "\xb1", 1, 1, ".###...#...."},      // U+FF71
    };
    for (const auto& c : cases) {
        ScopedCodePage page(c.codePage);
        GdiSurface surface(12, 4);
        surface.Use(FontSpec{});
        SIZE size{};
        ASSERT_TRUE(GetTextExtentPoint32A(surface.dc(), c.text, c.length, &size));
        EXPECT_EQ(size.cx, 8 * c.advances);
        ASSERT_TRUE(TextOutA(surface.dc(), 0, 0, c.text, c.length));
        EXPECT_EQ(surface.Rows(2, 1), std::string(c.codeRow) + "\n") << c.codePage;
    }
}

}  // namespace
