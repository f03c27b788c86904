/*
 * Draws and measures text with the real FreeType renderer and checks it by properties instead of
 * stored pictures: sums of widths, turned copies, ink limits and comparisons between styles.
 * GdiSurface supplies the bitmap and device context, and its Use call selects the font before text
 * is drawn or measured. DotsOf and InkBoxOf then read the dots back. Turned states the expected
 * geometry of rotated text independently of the renderer.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/common/gdi/gdi_surface.h"

namespace {

using j82test::FontSpec;
using j82test::GdiSurface;
using j82test::InkBox;
using j82test::InkBoxOf;

using DotSet = std::set<std::pair<int, int>>;  // (column, row)

// Collects the inked dots as coordinates, so two pictures can be compared after their dots have
// been moved.
DotSet DotsOf(const GdiSurface& surface)
{
    DotSet dots;
    for (int row = 0; row < surface.height(); ++row) {
        for (int column = 0; column < surface.width(); ++column) {
            if (surface.Dot(column, row)) dots.insert({column, row});
        }
    }
    return dots;
}

// One fixed-width and one proportional face, so properties are checked for both kinds.
constexpr const char16_t* kFaces[] = {u"Courier new", u"Microsoft Sans Serif"};

TEST(FreeTypeText, MapsTheWindowsFacesToDejaVu)
{
    // Covers a face name in other letter case and an unknown face, which falls back to the
    // proportional font.
    const struct {
        const char16_t* face;
        int weight;
        const char* described;
    } cases[] = {
        {u"Courier new", FW_NORMAL, "DejaVu Sans Mono Book"},
        {u"Courier new", FW_BOLD, "DejaVu Sans Mono Bold"},
        {u"COURIER NEW", FW_NORMAL, "DejaVu Sans Mono Book"},
        {u"Microsoft Sans Serif", FW_NORMAL, "DejaVu Sans Book"},
        {u"Microsoft Sans Serif", FW_BOLD, "DejaVu Sans Bold"},
        {u"Some Other Face", FW_NORMAL, "DejaVu Sans Book"},
    };
    for (const auto& c : cases) {
        HFONT font = CreateFontW(-12, 0, 0, 0, c.weight, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, c.face);
        ASSERT_NE(font, nullptr);
        const std::string described = platform::DescribeFont(font);
        // A position of 0 means the description begins with this text.
        EXPECT_EQ(described.rfind("FreeType ", 0), 0u) << described;
        // The text on both sides pins the whole name, so a longer or shorter font name cannot
        // match by containing it.
        EXPECT_NE(described.find(std::string(", ") + c.described + " revision "), std::string::npos) << described;
        DeleteObject(font);
    }
}

// The character height of 12 dots gives a cell of 14 (2 dots of internal
// leading) in both faces; an extent is the sum of the advances.
TEST(FreeTypeText, MeasuresTheCellAndTheSumOfTheAdvances)
{
    const std::u16string text = u"Imprint 0123/:";
    for (const char16_t* face : kFaces) {
        for (const int weight : {FW_NORMAL, FW_BOLD}) {
            GdiSurface surface;
            // The font is turned by 270 degrees, yet the extent must still be that of upright
            // text, with cx along the text and cy across it.
            surface.Use(FontSpec{.escapement = 2700, .weight = weight, .face = face});
            SIZE size{};
            ASSERT_TRUE(GetTextExtentPoint32W(surface.dc(), text.data(), static_cast<int>(text.size()), &size));
            EXPECT_EQ(size.cy, 14);
            int sum = 0;
            for (const char16_t c : text) {
                INT width = 0;
                ASSERT_TRUE(GetCharWidth32W(surface.dc(), c, c, &width));
                EXPECT_GT(width, 0);
                sum += width;
            }
            EXPECT_EQ(size.cx, sum);
            SIZE narrow{};
            // The same 14 characters are plain ASCII, so the byte version must measure them alike.
            ASSERT_TRUE(GetTextExtentPoint32A(surface.dc(), "Imprint 0123/:", 14, &narrow));
            EXPECT_EQ(narrow.cx, size.cx);
        }
    }
}

TEST(FreeTypeText, FixedFaceHasOneAdvanceAndTheWideFontTwelveDots)
{
    // Width 0 leaves the choice to the font; 12 asks for that advance, which is then checked
    // exactly.
    for (const int width : {0, 12}) {
        GdiSurface surface;
        surface.Use(FontSpec{.width = width});
        // One place for each code from 0x20 to 0x7E: 0x7E - 0x20 + 1 = 95.
        INT widths[95] = {};
        ASSERT_TRUE(GetCharWidth32W(surface.dc(), 0x20, 0x7E, widths));
        for (const INT w : widths) EXPECT_EQ(w, widths[0]);
        if (width == 12) {
            EXPECT_EQ(widths[0], 12);
        }
        SIZE size{};
        ASSERT_TRUE(GetTextExtentPoint32A(surface.dc(), "0123456789", 10, &size));
        EXPECT_EQ(size.cx, 10 * widths[0]);
    }
}

// Where the reference point p is, in the rotated frame, the dot (u, v) of the
// upright text goes.
std::pair<int, int> Turned(int escapement, int x, int y, int u, int v)
{
    // Escapement is in tenths of a degree, counterclockwise, with y growing downwards. The -1 is
    // there because a dot is a square and not a point: turned by 900 about (32, 32), dot (0, 0)
    // fills the square above the point, (32, 31), and dot (1, 0) lands on (32, 30).
    switch (escapement) {
    case 900: return {x + v, y - u - 1};
    case 1800: return {x - u - 1, y - v - 1};
    case 2700: return {x - v - 1, y + u};
    default: return {x + u, y + v};
    }
}

TEST(FreeTypeText, TurnsTheUprightPictureByExactRightAnglesAboutTheReferencePoint)
{
    const std::u16string text = u"Ag0,";
    for (const char16_t* face : kFaces) {
        for (const bool styled : {false, true}) {
            const FontSpec base{.weight = styled ? FW_BOLD : FW_NORMAL, .underline = styled, .face = face};
            GdiSurface upright(64, 64);
            upright.Use(base);
            // Starting at 16 leaves a margin on all sides, so ink that strays outside the cell is
            // still seen.
            ASSERT_TRUE(TextOutW(upright.dc(), 16, 16, text.data(), static_cast<int>(text.size())));
            SIZE size{};
            ASSERT_TRUE(GetTextExtentPoint32W(upright.dc(), text.data(), static_cast<int>(text.size()), &size));
            const DotSet uprightDots = DotsOf(upright);
            ASSERT_FALSE(uprightDots.empty());
            // Upright, the ink stays inside the text's cell.
            const InkBox box = InkBoxOf(upright);
            EXPECT_TRUE(box.left >= 16 && box.right < 16 + size.cx && box.top >= 16 && box.bottom < 16 + size.cy)
                << box << "\n"
                << upright.Rows(16, size.cy);
            for (const int escapement : {900, 1800, 2700}) {
                // Copies the upright font, so that the direction is the one difference between the
                // two pictures.
                FontSpec spec = base;
                spec.escapement = escapement;
                GdiSurface turned(64, 64);
                turned.Use(spec);
                ASSERT_TRUE(TextOutW(turned.dc(), 32, 32, text.data(), static_cast<int>(text.size())));
                DotSet expected;
                for (const auto& [column, row] : uprightDots) {
                    // Subtracting 16 turns surface coordinates into positions within the text,
                    // which Turned then places around (32, 32).
                    expected.insert(Turned(escapement, 32, 32, column - 16, row - 16));
                }
                // Comparing whole sets catches missing dots as well as extra ones.
                EXPECT_EQ(DotsOf(turned), expected) << escapement << "\n" << turned.Rows(0, 64);
            }
        }
    }
}

// With the reference point 2 dots outside the surface across the text (the
// internal leading), the turned cell of a text covers exactly 12 dots.
TEST(FreeTypeText, TurnedCellLeavesOnlyItsInternalLeadingBeyondTwelveDots)
{
    // Both cases aim the 12 dots at columns 4 to 15. Turned by 2700 from x 18, cell row v lands in
    // column 17 - v, so rows 2 to 13 give 15 down to 4. Turned by 900 from x 2 it lands in 2 + v,
    // giving 4 to 15. The second starts at y 200 because its text runs upwards.
    const struct {
        int escapement;
        int x;
        int y;
    } cases[] = {{2700, 14 + 4, 0}, {900, -2 + 4, 200}};
    for (const char16_t* face : kFaces) {
        for (const auto& c : cases) {
            GdiSurface surface(20, 256);
            surface.Use(FontSpec{.escapement = c.escapement, .weight = FW_BOLD, .face = face});
            ASSERT_TRUE(TextOutA(surface.dc(), c.x, c.y, "0123456789", 10));
            const InkBox box = InkBoxOf(surface);
            // Ink in the two leading rows, or below the cell, would cross one of these limits.
            EXPECT_GE(box.left, 4) << surface.Rows(0, 256);
            EXPECT_LE(box.right, 15);
        }
    }
}

TEST(FreeTypeText, BoldHasMoreDotsThanRegular)
{
    for (const char16_t* face : kFaces) {
        for (const int escapement : {0, 2700}) {
            // Index 0 holds the regular count and index 1 the bold one.
            int dots[2] = {};
            for (const int bold : {0, 1}) {
                GdiSurface surface(200, 200);
                surface.Use(FontSpec{.escapement = escapement, .weight = bold ? FW_BOLD : FW_NORMAL, .face = face});
                ASSERT_TRUE(TextOutA(surface.dc(), 20, 20, "0123456789", 10));
                dots[bold] = surface.DotCount();
            }
            EXPECT_GT(dots[0], 0);
            EXPECT_GT(dots[1], dots[0]) << escapement;
        }
    }
}

// The underline adds whole rows under the baseline, across the text's advance
// and nowhere else.
TEST(FreeTypeText, UnderlineIsAFullRowBelowTheBaseline)
{
    for (const char16_t* face : kFaces) {
        GdiSurface plain(40, 16), underlined(40, 16);
        plain.Use(FontSpec{.face = face});
        underlined.Use(FontSpec{.underline = true, .face = face});
        // The space shows whether the line runs on through gaps, and the comma has ink of its own
        // near the underline.
        ASSERT_TRUE(TextOutA(plain.dc(), 0, 0, "0 ,", 3));
        ASSERT_TRUE(TextOutA(underlined.dc(), 0, 0, "0 ,", 3));
        SIZE size{};
        ASSERT_TRUE(GetTextExtentPoint32A(underlined.dc(), "0 ,", 3, &size));
        std::set<int> addedRows;
        for (const auto& [column, row] : DotsOf(underlined)) {
            // A row counts as added if the underline put ink anywhere the plain text has none.
            if (!plain.Dot(column, row)) addedRows.insert(row);
        }
        ASSERT_FALSE(addedRows.empty()) << underlined.Rows(0, 16);
        for (const int row : addedRows) {
            EXPECT_GE(row, 10);
            EXPECT_LT(row, 14);
            // An underline row must be inked from column 0 up to the text's advance and blank
            // after it; glyph ink in that row is covered by the line.
            for (int column = 0; column < 40; ++column) EXPECT_EQ(underlined.Dot(column, row), column < size.cx) << row;
        }
    }
}

TEST(FreeTypeText, RendersAlikeOnSeveralThreadsAtOnce)
{
    // Each call makes its own surface and font selection, so what the threads have in common is
    // the state inside the renderer.
    auto render = [] {
        GdiSurface surface;
        surface.Use(FontSpec{.escapement = 2700, .weight = FW_BOLD});
        TextOutA(surface.dc(), 14, 0, "0123456789", 10);
        return surface.Rows(0, 100);
    };
    const std::string reference = render();
    // Sized before the threads start: they hold references to its elements, which a growing vector
    // would move.
    std::vector<std::string> results(4);
    std::vector<std::thread> threads;
    for (auto& result : results) {
        threads.emplace_back([&result, &render] {
            for (int i = 0; i < 10; ++i) result = render();
        });
    }
    // The strings may be read here only after all writers have been joined.
    for (auto& thread : threads) thread.join();
    for (const auto& result : results) EXPECT_EQ(result, reference);
}

}  // namespace
