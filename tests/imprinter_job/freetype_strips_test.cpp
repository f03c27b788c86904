// Strips rendered with FreeType over the installed faces: the invariants that
// hold whatever the glyph shapes, and one pinned picture per rotation.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/imprinter/imprint_font.h"
#include "driver/imprinter/imprint_rasterizer.h"
#include "driver/imprinter/imprinter_job_plan.h"
#include "tests/imprinter_job/imprinter_job_support.h"

namespace {

using imprjobtest::FreeTypeTest;
using imprjobtest::Line;
using imprjobtest::TextOnly;

struct Rendered {
    GlyphStrip strip;
    std::vector<LONG> widths = std::vector<LONG>(8, 0);
    DWORD length = 0;
};

Rendered Render(ImprintTextKind kind, LONG rotation, const std::string& text, BYTE fontType, bool fixed)
{
    Rendered r;
    RasterizeImprintText(kind, rotation, fontType, r.strip, r.widths, r.length, text, false, fixed);
    return r;
}

int DotCount(const Rendered& r)
{
    int count = 0;
    for (const std::uint8_t b : r.strip.bytes) count += __builtin_popcount(b);
    return count;
}

constexpr LONG kRotations[] = {0, 90, 180, 270};

TEST_F(FreeTypeTest, DotLinesCarryTwelveDotsAndTurnedStripsStayWithinTheSurface)
{
    for (const bool fixed : {false, true}) {
        for (const BYTE fontType : {BYTE{0}, BYTE{1}, BYTE{2}, BYTE{3}}) {
            for (const LONG rotation : kRotations) {
                SCOPED_TRACE(testing::Message()
                             << "fixed " << fixed << ", type " << int(fontType) << ", " << rotation << " degrees");
                const Rendered r = Render(ImprintTextKind::ImprintText, rotation, "Imprint 0123 Wg", fontType, fixed);
                ASSERT_GT(r.length, 0u);
                for (std::size_t k = 0; k < r.length; ++k) ASSERT_EQ(Line(r.strip, k)[1] & 0x0F, 0) << k;
                if (rotation == 90 || rotation == 270) {
                    EXPECT_LE(r.length, 1024u);
                    EXPECT_EQ(r.strip.bytes.size(), r.length * 2);
                }
            }
        }
    }
    // A turned text as long as the buffers allow is held to the surface.
    const Rendered turned = Render(ImprintTextKind::ImprintText, 90, std::string(511, 'W'), 0, false);
    EXPECT_EQ(turned.length, 1024u);
}

// At 0 degrees a digit is one cell long: the digit strip is ten cells and
// the pitch is the cell; at 90 and 270 degrees the strip is the digits' width.
TEST_F(FreeTypeTest, DigitStripLengthAndPitchByRotation)
{
    for (const bool fixed : {false, true}) {
        for (const LONG rotation : kRotations) {
            SCOPED_TRACE(testing::Message() << "fixed " << fixed << ", " << rotation << " degrees");
            ImprinterParam param = TextOnly(u"A", rotation);
            param.bFixedFont = fixed;
            param.bCounterPresent = true;
            param.byCounterDigits = 1;
            const ImprinterJobPlan plan = PlanImprinterJob(param);
            ASSERT_TRUE(plan.digitFont.has_value());
            const Rendered digits = Render(ImprintTextKind::Digits, rotation, "0123456789", 0, fixed);
            const LONG pitch = (*plan.digitFont)[10];
            EXPECT_EQ(pitch, static_cast<LONG>(digits.length / 10));
            EXPECT_EQ((*plan.digitFont)[9], digits.widths[0]);
            if (rotation == 0 || rotation == 180) {
                EXPECT_EQ(digits.length, 140u);  // the 12-dot character height in a cell of 14
                EXPECT_EQ(pitch, 14);
            } else {
                EXPECT_EQ(digits.length, static_cast<DWORD>(10 * digits.widths[0])) << "digits share one advance";
                EXPECT_LE(digits.length, 1024u);
            }
        }
    }
}

// With the fixed font turned the underline is a marker dot in every line:
// dot 0 at 270 degrees, dot 11 at 90.
TEST_F(FreeTypeTest, FixedFontUnderlineMarkersWhenTurned)
{
    const struct {
        LONG rotation;
        std::size_t byte;
        std::uint8_t bit;
    } cases[] = {{270, 0, 0x80}, {90, 1, 0x10}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rotation);
        for (const ImprintTextKind kind :
             {ImprintTextKind::Digits, ImprintTextKind::ImprintText, ImprintTextKind::Separators}) {
            const Rendered r = Render(kind, c.rotation, kind == ImprintTextKind::Separators ? "// ::" : "0123 Page",
                                      kImprintFontUnderlined, true);
            ASSERT_GT(r.length, 0u);
            for (std::size_t k = 0; k < r.length; ++k) ASSERT_NE(Line(r.strip, k)[c.byte] & c.bit, 0) << k;
        }
        // Without the underlined type there is no marker in every line.
        const Rendered plain = Render(ImprintTextKind::ImprintText, c.rotation, "0123 Page", 0, true);
        bool everyLine = true;
        for (std::size_t k = 0; k < plain.length; ++k) everyLine &= (Line(plain.strip, k)[c.byte] & c.bit) != 0;
        EXPECT_FALSE(everyLine);
    }
}

TEST_F(FreeTypeTest, BoldHasMoreDots)
{
    for (const bool fixed : {false, true}) {
        for (const LONG rotation : kRotations) {
            const Rendered regular = Render(ImprintTextKind::ImprintText, rotation, "Imprint 42", 0, fixed);
            const Rendered bold = Render(ImprintTextKind::ImprintText, rotation, "Imprint 42", kImprintFontBold, fixed);
            EXPECT_GT(DotCount(bold), DotCount(regular)) << "fixed " << fixed << ", " << rotation << " degrees";
        }
    }
}

// One picture per rotation of "J82" in the fixed face, pinned to the font
// version it was taken with.
constexpr char kPinnedFont[] = "FreeType 2.12.1, DejaVu Sans Mono Book revision 2.37";

std::string InstalledFixedFont()
{
    HFONT font = CreateImprintFont(0, true, 0);
    std::string described = platform::DescribeFont(font);
    DeleteObject(font);
    const std::size_t path = described.find(", /");
    return path == std::string::npos ? described : described.substr(0, path);
}

std::string Picture(const Rendered& r)
{
    return platform::DumpBitRows(r.strip.bytes.data(), r.strip.bytes.size() / 2, 2, 12);
}

TEST_F(FreeTypeTest, GoldenStripPerRotation)
{
    const std::string installed = InstalledFixedFont();
    if (installed != kPinnedFont) {
        GTEST_SKIP() << "the pictures were taken with \"" << kPinnedFont << "\"; the installed font is \"" << installed
                     << "\"";
    }
    const struct {
        LONG rotation;
        const char* picture;
    } cases[] = {
#include "tests/imprinter_job/golden_strips.inc"
    };
    for (const auto& c : cases) {
        const Rendered r = Render(ImprintTextKind::ImprintText, c.rotation, "J82", 0, true);
        EXPECT_EQ(Picture(r), c.picture) << c.rotation << " degrees, as rendered:\n" << Picture(r);
    }
}

}  // namespace
