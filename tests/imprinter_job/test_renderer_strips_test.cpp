// Strips rendered with the test renderer, whose every dot is predictable: a
// character height of 12 gives cells of 14 lines and advances of 8 dots; the
// glyph of a character has its code's low byte in cell row 2 (most
// significant bit first) and column 0 inked in rows 3 to 13.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "driver/imprinter/imprint_rasterizer.h"
#include "tests/imprinter_job/imprinter_job_support.h"

namespace {

using imprjobtest::Line;
using imprjobtest::TestRendererTest;
using Lines = std::map<std::size_t, std::vector<std::uint8_t>>;

struct TestRendered {
    GlyphStrip strip;
    std::vector<LONG> widths;
    DWORD length = 0;
};

TestRendered RenderWithTestRenderer(ImprintTextKind kind, LONG rotation, const std::string& text, BYTE fontType = 0,
                                    bool fixed = false, bool doubleByte = false)
{
    TestRendered r;
    r.widths.assign(8, 0);
    RasterizeImprintText(kind, rotation, fontType, r.strip, r.widths, r.length, text, doubleByte, fixed);
    return r;
}

// Every line of the strip's length: the listed ones as given, the rest 0.
void ExpectLines(const TestRendered& r, DWORD length, const Lines& expected)
{
    ASSERT_EQ(r.length, length);
    for (std::size_t k = 0; k < length; ++k) {
        const auto it = expected.find(k);
        const std::vector<std::uint8_t> want = it == expected.end() ? std::vector<std::uint8_t>{0, 0} : it->second;
        EXPECT_EQ(Line(r.strip, k), want) << "dot line " << k;
    }
}

Lines Fill(std::size_t first, std::size_t last, std::vector<std::uint8_t> bytes, Lines lines = {})
{
    for (std::size_t k = first; k <= last; ++k) lines[k] = bytes;
    return lines;
}

// "A" (0x41) at each rotation: where the upright cell lands and in which
// order its rows become dot lines.
TEST_F(TestRendererTest, EachRotationPlacesTheGlyphOnTheTwelveDotHead)
{
    const struct {
        LONG rotation;
        DWORD length;
        Lines lines;
    } cases[] = {
        // One cell of 14 lines: code row at line 2, the stem in dot 0 below.
        {0, 14, Fill(3, 13, {0x80, 0x00}, {{2, {0x41, 0x00}}})},
        // The cell turned upside down at x = 11: code row at line 11 in dots
        // 10 - k, the stem in dot 10 of lines 0 to 10.
        {180, 14, Fill(0, 10, {0x00, 0x20}, {{11, {0x10, 0x40}}})},
        // Along the text, 8 lines: the code bits in dot 11, the stem across
        // dots 0 to 10 of the first line.
        {270, 8, {{0, {0xFF, 0xE0}}, {1, {0x00, 0x10}}, {7, {0x00, 0x10}}}},
        // Drawn upwards from line 8: the first column of the text is the last
        // line; the code bits in dot 0, the stem across dots 1 to 11.
        {90, 8, {{7, {0x7F, 0xF0}}, {6, {0x80, 0x00}}, {0, {0x80, 0x00}}}},
        // Any other rotation is drawn as 0 degrees.
        {45, 14, Fill(3, 13, {0x80, 0x00}, {{2, {0x41, 0x00}}})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rotation);
        const TestRendered r = RenderWithTestRenderer(ImprintTextKind::ImprintText, c.rotation, "A");
        ExpectLines(r, c.length, c.lines);
        EXPECT_EQ(r.widths[0], 8);
    }
}

// Digits and separators are drawn in reverse at 90 and 180 degrees so that
// they read the right way on the turned page; the imprint text never is.
TEST_F(TestRendererTest, DigitsAndSeparatorsAreReversedAtNinetyAndOneEighty)
{
    const struct {
        ImprintTextKind kind;
        LONG rotation;
        std::uint8_t firstCode;  // the code row of the cell drawn first
    } cases[] = {
        {ImprintTextKind::Digits, 0, '0'},       {ImprintTextKind::Digits, 180, '9'},
        {ImprintTextKind::Separators, 180, ':'}, {ImprintTextKind::ImprintText, 180, '0'},
        {ImprintTextKind::Digits, 45, '0'},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.kind) * 1000 + c.rotation);
        const std::string text = c.kind == ImprintTextKind::Separators ? "/:" : "0123456789";
        const TestRendered r = RenderWithTestRenderer(c.kind, c.rotation, text);
        ASSERT_EQ(r.length, text.size() * 14);
        if (c.rotation == 180) {
            // At 180 degrees the first character lies at the bottom, its code
            // row turned into dots 10 - k of the second-last line but two.
            const std::size_t codeLine = r.length - 3;
            std::uint8_t code = 0;
            const auto line = Line(r.strip, codeLine);
            const unsigned dots = (line[0] << 8 | line[1]) >> 4;  // dot 0 in bit 11
            for (int k = 0; k < 8; ++k) {
                if (dots & (1u << (11 - (10 - k)))) code |= static_cast<std::uint8_t>(0x80 >> k);
            }
            EXPECT_EQ(code, c.firstCode);
        } else {
            EXPECT_EQ(Line(r.strip, 2), (std::vector<std::uint8_t>{c.firstCode, 0x00}));
        }
    }
    // At 90 degrees the digits run upwards: the last line is the first
    // column of the first cell drawn, '9' (0x39: bit 7 clear).
    const TestRendered digits = RenderWithTestRenderer(ImprintTextKind::Digits, 90, "0123456789");
    ASSERT_EQ(digits.length, 80u);
    EXPECT_EQ(Line(digits.strip, 79), (std::vector<std::uint8_t>{0x7F, 0xF0}));
    // '9' has bits 5, 4, 3 and 0 set: columns 2, 3, 4, 7 of the cell.
    for (const std::size_t k : {77u, 76u, 75u, 72u}) EXPECT_EQ(Line(digits.strip, k)[0], 0x80) << k;
}

// Bold inks column 1 too, the wide type makes 12-dot cells, the underline is
// the font's own upright and drawn into dot 0 or 11 with the fixed font turned.
TEST_F(TestRendererTest, FontTypesShapeTheStrip)
{
    const TestRendered bold = RenderWithTestRenderer(ImprintTextKind::ImprintText, 0, "A", 1);
    ExpectLines(bold, 14, Fill(3, 13, {0xC0, 0x00}, {{2, {0x41, 0x00}}}));

    const TestRendered wide = RenderWithTestRenderer(ImprintTextKind::ImprintText, 0, "AB", 3);
    EXPECT_EQ(wide.widths[0], 12);
    EXPECT_EQ(wide.length, 28u);
    EXPECT_EQ(Line(wide.strip, 16), (std::vector<std::uint8_t>{0x42, 0x00}));

    // The font's own underline: cell row 12 across the cell.
    for (const bool fixed : {false, true}) {
        const TestRendered underlined = RenderWithTestRenderer(ImprintTextKind::ImprintText, 0, "A", 2, fixed);
        EXPECT_EQ(Line(underlined.strip, 12), (std::vector<std::uint8_t>{0xFF, 0x00}));
    }
    // Turned, the fixed font's underline is drawn into every dot line.
    const struct {
        LONG rotation;
        std::size_t byte;
        std::uint8_t bit;
    } drawn[] = {{270, 0, 0x80}, {90, 1, 0x10}};
    for (const auto& d : drawn) {
        SCOPED_TRACE(d.rotation);
        const TestRendered plain = RenderWithTestRenderer(ImprintTextKind::ImprintText, d.rotation, "AB", 0, true);
        const TestRendered underlined = RenderWithTestRenderer(ImprintTextKind::ImprintText, d.rotation, "AB", 2, true);
        ASSERT_EQ(underlined.length, plain.length);
        for (std::size_t k = 0; k < plain.length; ++k) {
            std::vector<std::uint8_t> want = Line(plain.strip, k);
            want[d.byte] |= d.bit;
            EXPECT_EQ(Line(underlined.strip, k), want) << k;
        }
        // The proportional face keeps its own underline, across the cell.
        const TestRendered proportional =
            RenderWithTestRenderer(ImprintTextKind::ImprintText, d.rotation, "AB", 2, false);
        EXPECT_NE(Line(proportional.strip, 1), Line(plain.strip, 1));
        EXPECT_EQ(proportional.strip.bytes.size(), plain.strip.bytes.size());
    }
}

// The separators' widths: one per byte, from the font at 90 and 270
// degrees, the average at other rotations; entries beyond the text stay 0.
TEST_F(TestRendererTest, SeparatorWidthsOnePerCharacter)
{
    for (const LONG rotation : {0, 90, 180, 270}) {
        for (const BYTE fontType : {BYTE{0}, BYTE{3}}) {
            const TestRendered r = RenderWithTestRenderer(ImprintTextKind::Separators, rotation, "// ::", fontType);
            const LONG w = fontType == 3 ? 12 : 8;
            EXPECT_EQ(r.widths, (std::vector<LONG>{w, w, w, w, w, 0, 0, 0})) << rotation;
        }
    }
}

// An empty text draws nothing and measures nothing.
TEST_F(TestRendererTest, EmptyTextHasNoLines)
{
    for (const LONG rotation : {0, 90, 180, 270}) {
        const TestRendered r = RenderWithTestRenderer(ImprintTextKind::ImprintText, rotation, "", 0, false, true);
        EXPECT_EQ(r.length, 0u);
        EXPECT_EQ(r.widths[0], 0);
        EXPECT_TRUE(r.strip.bytes.empty());
    }
}

// In code page 932 a text with a double-byte character counts its
// characters in UTF-16 units and draws them one unit at a time; the average
// width still divides by bytes.
TEST_F(TestRendererTest, DoubleByteTextCountsCharactersNotBytes)
{
    j82test::ScopedCodePage codePage(932);
    const std::string text =
        "\x82\xA0"
        "A";  // U+3042, then A
    const TestRendered r = RenderWithTestRenderer(ImprintTextKind::ImprintText, 0, text);
    EXPECT_EQ(r.length, 28u);
    EXPECT_EQ(r.widths[0], 16 / 3);
    EXPECT_EQ(Line(r.strip, 2), (std::vector<std::uint8_t>{0x42, 0x00}));  // low byte of 0x3042
    EXPECT_EQ(Line(r.strip, 16), (std::vector<std::uint8_t>{0x41, 0x00}));
}

// A text longer than the surface at 0 or 180 degrees keeps the strip length
// of its characters; the lines past the surface's 1024 read as 0 and the
// text is never read past its 511 bytes.
TEST_F(TestRendererTest, LongTextStopsAtTheSurfaceAndKeepsItsLength)
{
    std::string text;
    for (int i = 0; i < 600; ++i) text += static_cast<char>('A' + i % 26);
    for (const LONG rotation : {0, 180}) {
        SCOPED_TRACE(rotation);
        const TestRendered r = RenderWithTestRenderer(ImprintTextKind::ImprintText, rotation, text);
        EXPECT_EQ(r.length, 511u * 14);
        EXPECT_EQ(r.strip.bytes.size(), 1024u * 2);
        EXPECT_EQ(Line(r.strip, 1024), (std::vector<std::uint8_t>{0, 0}));
        if (rotation == 0) {
            // Character 72 starts at line 1008: its code row is line 1010.
            EXPECT_EQ(Line(r.strip, 1010), (std::vector<std::uint8_t>{static_cast<std::uint8_t>('A' + 72 % 26), 0}));
        }
    }
    // Turned, the length is the extent, at most 1024.
    const TestRendered turned = RenderWithTestRenderer(ImprintTextKind::ImprintText, 270, text);
    EXPECT_EQ(turned.length, 1024u);
}

}  // namespace
