/*
 * Checks the handle rules of the GDI calls: what selecting, deleting or misusing bitmaps, fonts
 * and device contexts returns, and which last error stays behind. Two helpers make a one-bit
 * bitmap and a small font for the tests to select. Tests that create fonts hold a
 * ScopedTestRenderer first, so glyph shapes and sizes are known in advance. Results are read from
 * return values, the bitmap's own memory, the rows of a surface or a font's description.
 */
#include <gtest/gtest.h>

#include "tests/common/gdi/gdi_surface.h"

namespace {

using j82test::FontSpec;
using j82test::GdiSurface;
using j82test::InkBoxOf;
using j82test::ScopedTestRenderer;

// The positive height makes the bitmap bottom-up, so the first row in memory is the lowest one on
// screen. The memory returned through bits belongs to the bitmap.
HBITMAP MonoBitmap(int width, int height, void** bits)
{
    // Room for the header and two palette entries of 4 bytes; the zeros leave entry 0 black.
    unsigned char info[sizeof(BITMAPINFOHEADER) + 8] = {};
    BITMAPINFOHEADER header{sizeof(BITMAPINFOHEADER), width, height, 1, 1, BI_RGB, 0, 0, 0, 0, 0};
    std::memcpy(info, &header, sizeof(header));
    // Blue, green and red of palette entry 1 become 255, so a set bit is white; the reserved
    // fourth byte stays 0.
    std::memset(info + sizeof(header) + 4, 0xFF, 3);
    return CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(info), DIB_RGB_COLORS, bits, nullptr, 0);
}

// The angle is in tenths of a degree and serves as both escapement and orientation. A negative
// height asks for a character height of 12, not a cell height.
HFONT TestFont(int escapement = 0)
{
    return CreateFontW(-12, 0, escapement, escapement, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, u"Courier new");
}

TEST(GdiObjects, SelectionHandsBackWhatItReplacesAndDeletedObjectsStayUsableWhileSelected)
{
    ScopedTestRenderer testGlyphs;
    HDC dc = CreateCompatibleDC(nullptr);
    ASSERT_NE(dc, nullptr);
    void* bits = nullptr;
    HBITMAP bitmap = MonoBitmap(12, 32, &bits);
    HFONT font = TestFont();
    HGDIOBJ stockBitmap = SelectObject(dc, bitmap);
    HGDIOBJ stockFont = SelectObject(dc, font);
    ASSERT_NE(stockBitmap, nullptr);
    ASSERT_NE(stockFont, nullptr);
    EXPECT_EQ(SelectObject(dc, font), font);
    SetTextColor(dc, RGB(255, 255, 255));
    SetBkMode(dc, TRANSPARENT);

    // Deleted while selected: the handle is gone, the bitmap and font are not.
    EXPECT_TRUE(DeleteObject(bitmap));
    EXPECT_TRUE(DeleteObject(font));
    EXPECT_FALSE(DeleteObject(bitmap));
    // The count of 1 makes the NUL a character to draw. Its bar starts at row 3 of the cell, so y
    // = -3 puts the bar's first dot on the top row.
    EXPECT_TRUE(TextOutW(dc, 0, -3, u"\0", 1));
    // A row of 12 one-bit pixels takes 4 bytes, and the top row of 32 is stored last, at byte 124.
    // 0x80 is its leftmost pixel.
    EXPECT_EQ(static_cast<unsigned char*>(bits)[31 * 4], 0x80);

    SetLastError(0);
    EXPECT_EQ(SelectObject(dc, font), nullptr);  // its handle was deleted
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    // The old handle value still comes back as the previous selection, though it can no longer be
    // selected itself. The refused call above left the font in place, so the next line gets it
    // back too.
    EXPECT_EQ(SelectObject(dc, stockBitmap), bitmap);
    EXPECT_EQ(SelectObject(dc, stockFont), font);
    EXPECT_TRUE(DeleteObject(stockFont));  // stock objects survive deletion
    HDC other = CreateCompatibleDC(dc);
    EXPECT_EQ(SelectObject(other, stockFont), stockFont);
    EXPECT_TRUE(DeleteDC(other));
    EXPECT_TRUE(DeleteDC(dc));
    EXPECT_FALSE(DeleteDC(dc));
}

TEST(GdiObjects, RefuseHandlesOfTheWrongKind)
{
    ScopedTestRenderer testGlyphs;
    HDC dc = CreateCompatibleDC(nullptr);
    HFONT font = TestFont();
    SIZE size{};
    SetLastError(0);
    EXPECT_EQ(SelectObject(dc, dc), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_FALSE(DeleteObject(dc));
    EXPECT_FALSE(DeleteDC(reinterpret_cast<HDC>(font)));
    EXPECT_EQ(CreateCompatibleDC(reinterpret_cast<HDC>(font)), nullptr);
    EXPECT_EQ(SelectObject(reinterpret_cast<HDC>(font), font), nullptr);
    // 0 is a valid colour, black, so failure needs the separate value CLR_INVALID.
    EXPECT_EQ(SetTextColor(reinterpret_cast<HDC>(font), 0), CLR_INVALID);
    EXPECT_EQ(SetBkMode(nullptr, TRANSPARENT), 0);
    EXPECT_FALSE(TextOutW(nullptr, 0, 0, u"a", 1));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    // The stock font of a new context measures and draws nothing.
    EXPECT_FALSE(GetTextExtentPoint32W(dc, u"a", 1, &size));
    EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
    DeleteObject(font);
    DeleteDC(dc);
}

TEST(GdiObjects, ContextKeepsColoursAndModeAndHandsBackThePreviousOnes)
{
    HDC dc = CreateCompatibleDC(nullptr);
    // The first value handed back by each setter is the default of a new context: black text,
    // white background, opaque mode.
    EXPECT_EQ(SetTextColor(dc, RGB(255, 255, 255)), RGB(0, 0, 0));
    EXPECT_EQ(SetTextColor(dc, RGB(1, 2, 3)), RGB(255, 255, 255));
    EXPECT_EQ(SetBkColor(dc, RGB(0, 0, 0)), RGB(255, 255, 255));
    EXPECT_EQ(SetBkMode(dc, TRANSPARENT), OPAQUE);
    // 7 is not a background mode. It is refused with 0 and changes nothing, as the next call still
    // hands back TRANSPARENT.
    EXPECT_EQ(SetBkMode(dc, 7), 0);
    EXPECT_EQ(SetBkMode(dc, OPAQUE), TRANSPARENT);
    DeleteDC(dc);
}

TEST(Fonts, TakeRightAnglesOnlyCountedInWholeTurns)
{
    ScopedTestRenderer testGlyphs;
    // 45, 10 and -0.1 degrees: none is a multiple of 900 tenths.
    for (const int escapement : {450, 100, -1}) {
        SetLastError(0);
        EXPECT_EQ(TestFont(escapement), nullptr) << escapement;
        EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    }
    EXPECT_EQ(CreateFontW(-513, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, u"Courier new"), nullptr);
    EXPECT_EQ(CreateFontIndirectW(nullptr), nullptr);

    // -900 and 4500 are 2700 and 900.
    const struct {
        int given;
        int same;
    } turns[] = {{-900, 2700}, {4500, 900}, {3600, 0}};
    for (const auto& turn : turns) {
        // Starting in the middle leaves 16 dots on each side, enough for two advances of 8 in
        // whichever direction the text runs.
        GdiSurface given(32, 32), same(32, 32);
        given.Use(FontSpec{.escapement = turn.given});
        same.Use(FontSpec{.escapement = turn.same});
        ASSERT_TRUE(TextOutW(given.dc(), 16, 16, u"Ab", 2));
        ASSERT_TRUE(TextOutW(same.dc(), 16, 16, u"Ab", 2));
        EXPECT_EQ(given.Rows(0, 32), same.Rows(0, 32)) << turn.given;
        // Two blank surfaces would also compare equal, so some ink is required.
        EXPECT_FALSE(InkBoxOf(given).empty());
    }
}

TEST(Fonts, CreateFontIndirectTakesTheLogicalFont)
{
    ScopedTestRenderer testGlyphs;
    LOGFONTW logical{};
    logical.lfHeight = -12;
    logical.lfWidth = 12;
    logical.lfWeight = FW_BOLD;
    logical.lfUnderline = TRUE;
    std::u16string_view face = u"Courier new";
    // The zeroed structure supplies the terminator after the copied name.
    std::copy(face.begin(), face.end(), logical.lfFaceName);
    HFONT font = CreateFontIndirectW(&logical);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(platform::DescribeFont(font), "test glyphs: character height 12, advance 12, bold");
    EXPECT_EQ(platform::DescribeFont(nullptr), "");
    DeleteObject(font);
}

}  // namespace
