/*
 * Creates one-bit bitmaps with CreateDIBSection, draws text on them and inspects the raw storage.
 * Rows are stored bottom-up, padded to 4 bytes, with the leftmost dot in the highest bit; the
 * expected values are computed from that layout. MonoHeader and MonoInfo build the input, and
 * GdiSurface supplies a ready surface where the header is not the subject. Tests that need exact
 * dots install ScopedTestRenderer first, so that the glyph shapes are known.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <vector>

#include "tests/common/gdi/gdi_surface.h"

namespace {

using j82test::FontSpec;
using j82test::GdiSurface;
using j82test::ScopedTestRenderer;

// A header with its two-entry colour table behind it, as callers lay it out.
struct MonoInfo {
    // BITMAPINFO declares room for one colour, so header and table sit in a plain byte array: 40
    // bytes of header, then 4 for each of the two colours.
    unsigned char bytes[sizeof(BITMAPINFOHEADER) + 2 * sizeof(RGBQUAD)] = {};

    MonoInfo(const BITMAPINFOHEADER& header, RGBQUAD first, RGBQUAD second)
    {
        std::memcpy(bytes, &header, sizeof(header));
        std::memcpy(bytes + sizeof(header), &first, sizeof(first));
        std::memcpy(bytes + sizeof(header) + sizeof(RGBQUAD), &second, sizeof(second));
    }
    // Points into this object, which must outlive the use of the pointer.
    const BITMAPINFO* info() const { return reinterpret_cast<const BITMAPINFO*>(bytes); }
};

// The fields left at zero include biSizeImage and the colour counts. A positive height means rows
// are stored bottom-up.
BITMAPINFOHEADER MonoHeader(LONG width, LONG height)
{
    BITMAPINFOHEADER header{};
    header.biSize = sizeof(BITMAPINFOHEADER);
    header.biWidth = width;
    header.biHeight = height;
    header.biPlanes = 1;
    header.biBitCount = 1;
    header.biCompression = BI_RGB;
    return header;
}

constexpr RGBQUAD kBlack{0, 0, 0, 0};
constexpr RGBQUAD kWhite{255, 255, 255, 0};

TEST(DibSection, TakesTheImprintSurfaceHeaderAndStartsBlack)
{
    BITMAPINFOHEADER header = MonoHeader(12, 1024);
    header.biSizeImage = 4096;
    header.biXPelsPerMeter = 2953;
    header.biYPelsPerMeter = 2953;
    header.biClrUsed = 2;
    header.biClrImportant = 2;
    const MonoInfo info(header, kBlack, kWhite);
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, info.info(), DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_NE(bitmap, nullptr);
    ASSERT_NE(bits, nullptr);
    // 12 dots need 2 bytes, padded to 4, and 1024 such rows make 4096 bytes.
    const std::vector<unsigned char> zeros(4096, 0);
    EXPECT_EQ(std::memcmp(bits, zeros.data(), zeros.size()), 0);
    EXPECT_TRUE(DeleteObject(bitmap));
}

// A dot in the top row's last column lands in the last row of storage, in the
// byte and bit the row stride (padded to 4 bytes) gives.
TEST(DibSection, StoresRowsBottomUpPaddedToFourBytes)
{
    ScopedTestRenderer testGlyphs;
    const struct {
        int width;
        size_t stride;
    } cases[] = {{1, 4}, {12, 4}, {32, 4}, {33, 8}, {70, 12}};
    // Widths around the padding step: 32 dots still fit in 4 bytes, while 33 need 8.
    for (const auto& c : cases) {
        const int height = 3;
        GdiSurface surface(c.width, height);
        ASSERT_EQ(surface.Stride(), c.stride);
        surface.Use(FontSpec{});
        // The glyph of code 0 is a bar in its column 0 over rows 3..13 of its cell.
        ASSERT_TRUE(TextOutW(surface.dc(), c.width - 1, -13, u"\0", 1));
        std::vector<unsigned char> expected(c.stride * height, 0);
        // Drawn at y -13, the bar leaves just its row 13 on the surface, as row 0. For width 70
        // the dot is in column 69: byte 8 of the last stored row, 2 * 12 + 8 = 32, with bit 0x80
        // >> 5 = 0x04.
        expected[(height - 1) * c.stride + (c.width - 1) / 8] = static_cast<unsigned char>(0x80 >> ((c.width - 1) % 8));
        EXPECT_EQ(std::vector<unsigned char>(surface.bits(), surface.bits() + expected.size()), expected) << c.width;
    }
}

// Text takes the colour-table entry nearest to the text colour: with white at
// entry 0 white text clears bits.
TEST(DibSection, DrawsWithTheNearestColourOfItsTable)
{
    ScopedTestRenderer testGlyphs;
    const MonoInfo info(MonoHeader(12, 16), kWhite, kBlack);
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, info.info(), DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_NE(bitmap, nullptr);
    // With the table reversed a set bit is black, so this paints the surface black, 4 bytes for
    // each of 16 rows.
    std::memset(bits, 0xFF, 4 * 16);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ oldBitmap = SelectObject(dc, bitmap);
    HFONT font = CreateFontW(-12, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, u"Courier new");
    HGDIOBJ oldFont = SelectObject(dc, font);
    // A light colour that is in neither entry; white at index 0 is nearest, so the drawn dots
    // become 0 bits.
    SetTextColor(dc, RGB(200, 210, 190));
    // Without this the background of the text cell would be painted too and change bits outside
    // the glyph.
    SetBkMode(dc, TRANSPARENT);
    ASSERT_TRUE(TextOutW(dc, 0, -3, u"\0", 1));  // column 0, rows 0..10
    const auto* storage = static_cast<const unsigned char*>(bits);
    for (int row = 0; row < 16; ++row) {
        // Row 0 is stored last, at byte 60. 0x7F is a full byte with column 0 cleared.
        EXPECT_EQ(storage[(15 - row) * 4], row <= 10 ? 0x7F : 0xFF) << row;
    }
    // The old objects go back first, since a font or bitmap should not be deleted while it is
    // selected into a device context.
    SelectObject(dc, oldFont);
    SelectObject(dc, oldBitmap);
    DeleteObject(font);
    DeleteObject(bitmap);
    DeleteDC(dc);
}

TEST(DibSection, RefusesWhatItDoesNotMake)
{
    // Starts from an acceptable header and applies one change, so a refusal can be put down to
    // that change.
    auto with = [](auto change) {
        BITMAPINFOHEADER header = MonoHeader(12, 1024);
        change(header);
        return header;
    };
    const struct {
        const char* what;
        BITMAPINFOHEADER header;
        UINT usage;
        DWORD error;
    } cases[] = {
        {"8 bits", with([](auto& h) { h.biBitCount = 8; }), DIB_RGB_COLORS, ERROR_INVALID_PARAMETER},
        {"compressed", with([](auto& h) { h.biCompression = 1; }), DIB_RGB_COLORS, ERROR_INVALID_PARAMETER},
        {"two planes", with([](auto& h) { h.biPlanes = 2; }), DIB_RGB_COLORS, ERROR_INVALID_PARAMETER},
        {"short header", with([](auto& h) { h.biSize = 12; }), DIB_RGB_COLORS, ERROR_INVALID_PARAMETER},
        {"no width", with([](auto& h) { h.biWidth = 0; }), DIB_RGB_COLORS, ERROR_INVALID_PARAMETER},
        {"top-down", with([](auto& h) { h.biHeight = -1024; }), DIB_RGB_COLORS, ERROR_INVALID_PARAMETER},
        {"palette indices", MonoHeader(12, 1024), DIB_PAL_COLORS, ERROR_INVALID_PARAMETER},
        {"too large", with([](auto& h) { h.biWidth = h.biHeight = 0x7FFFFFFF; }), DIB_RGB_COLORS,
         ERROR_NOT_ENOUGH_MEMORY},
    };
    for (const auto& c : cases) {
        const MonoInfo info(c.header, kBlack, kWhite);
        // Any non-null value would do: the null checked below must then have been written by the
        // failing call.
        void* bits = &bits;
        SetLastError(0);
        EXPECT_EQ(CreateDIBSection(nullptr, info.info(), c.usage, &bits, nullptr, 0), nullptr) << c.what;
        EXPECT_EQ(bits, nullptr) << c.what;
        EXPECT_EQ(GetLastError(), c.error) << c.what;
    }
    void* bits = nullptr;
    const MonoInfo info(MonoHeader(12, 1024), kBlack, kWhite);
    int section = 0;
    // The header is acceptable here; the section handle alone causes the refusal, and in the next
    // call the missing header does.
    EXPECT_EQ(CreateDIBSection(nullptr, info.info(), DIB_RGB_COLORS, &bits, &section, 0), nullptr);
    EXPECT_EQ(CreateDIBSection(nullptr, nullptr, DIB_RGB_COLORS, &bits, nullptr, 0), nullptr);
}

// Text far outside the surface, long text running past its end and text on
// every edge write nothing outside the rows, not even into the padding bits
// of a row (AddressSanitizer watches the storage itself).
TEST(DibSection, ClipsTextDrawnBeyondTheSurface)
{
    GdiSurface surface;
    const std::string longText(400, '8');
    // The last four points lie within 5 of the ends of the int range, where adding a glyph offset
    // to the coordinate could overflow.
    const struct {
        int x;
        int y;
    } points[] = {{0, 1020}, {-2, 1100}, {14, 700},        {11, 1030},       {-30, 0},         {30, 0},
                  {0, -20},  {6, 2000},  {INT_MAX - 5, 5}, {INT_MIN + 5, 5}, {5, INT_MAX - 5}, {5, INT_MIN + 5}};
    for (const char16_t* face : {u"Courier new", u"Microsoft Sans Serif"}) {
        // Two faces, four directions and twelve points make 96 draws on the same surface, so the
        // check below sees the sum of their ink.
        for (const int escapement : {0, 900, 1800, 2700}) {
            surface.Use(FontSpec{.escapement = escapement, .weight = FW_BOLD, .underline = true, .face = face});
            for (const auto& point : points) {
                ASSERT_TRUE(
                    TextOutA(surface.dc(), point.x, point.y, longText.data(), static_cast<int>(longText.size())));
            }
        }
    }
    int inked = 0;
    for (int row = 0; row < 1024; ++row) {
        const unsigned char* line = surface.bits() + static_cast<size_t>(row) * 4;
        // Columns 8 to 11 are the high half of byte 1; its low half and the next two bytes are
        // padding.
        EXPECT_EQ(line[1] & 0x0F, 0) << row;
        EXPECT_EQ(line[2], 0) << row;
        EXPECT_EQ(line[3], 0) << row;
        // Counts rows with ink in the first 8 columns. Without this count, a renderer that drew
        // nothing would pass the checks above.
        inked += line[0] != 0 ? 1 : 0;
    }
    EXPECT_GT(inked, 1000);  // the text did reach the surface
}

// The dump helper reads the layout of DIB rows and of 2-byte dot-line words.
TEST(DibDump, PrintsRowsMostSignificantBitFirst)
{
    const unsigned char words[] = {0x80, 0x10, 0x00, 0xF0};
    // 80 10 sets columns 0 and 11, and 00 F0 sets columns 8 to 11. The last 4 bits of each row lie
    // beyond the width of 12 and are not printed.
    EXPECT_EQ(platform::DumpBitRows(words, 2, 2, 12), "#..........#\n........####\n");
    EXPECT_EQ(platform::DumpDibSection(nullptr), "");
}

}  // namespace
