/*
 * Gives a test a black bitmap to draw white text on and reads the result back straight from the
 * bitmap's memory. Dot turns a column and a row into one bit; DotCount and InkBoxOf are built on
 * it and so share its row and bit order. The two scoped classes at the end switch a platform
 * setting and put the saved value back when they go out of scope.
 */
#pragma once

// A memory device context with a 1-bit DIB section selected (palette black,
// white), white text on a transparent background, and the fonts a test draws
// with; everything is released at the end of the test.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/windows.h"

namespace j82test {

struct FontSpec {
    // A negative height asks for 12 units of character height instead of cell height.
    int height = -12;
    int width = 0;
    int escapement = 0;
    int weight = FW_NORMAL;
    bool underline = false;
    const char16_t* face = u"Courier new";
};

class GdiSurface {
public:
    explicit GdiSurface(int width = 12, int height = 1024) : m_width(width), m_height(height)
    {
        m_dc = CreateCompatibleDC(nullptr);
        // BITMAPINFO itself has room for one palette entry and a 1-bit bitmap needs two, hence the
        // larger raw buffer.
        unsigned char info[sizeof(BITMAPINFOHEADER) + 2 * sizeof(RGBQUAD)] = {};
        BITMAPINFOHEADER header{};
        header.biSize = sizeof(BITMAPINFOHEADER);
        header.biWidth = width;
        // A positive height makes the rows run bottom-up in memory, which Dot relies on.
        header.biHeight = height;
        header.biPlanes = 1;
        header.biBitCount = 1;
        header.biCompression = BI_RGB;
        std::memcpy(info, &header, sizeof(header));
        const unsigned char white[4] = {255, 255, 255, 0};
        // Entry 0 stays zero, which is black; entry 1 becomes white, so a set bit is ink.
        std::memcpy(info + sizeof(header) + sizeof(RGBQUAD), white, sizeof(white));
        m_bitmap = CreateDIBSection(m_dc, reinterpret_cast<BITMAPINFO*>(info), DIB_RGB_COLORS, &m_bits, nullptr, 0);
        m_oldBitmap = SelectObject(m_dc, m_bitmap);
        SetTextColor(m_dc, RGB(255, 255, 255));
        SetBkMode(m_dc, TRANSPARENT);
    }

    ~GdiSurface()
    {
        // A bitmap or font must not be deleted while a device context has it selected, so the
        // original objects go back in first.
        SelectObject(m_dc, m_oldBitmap);
        if (m_oldFont != nullptr) SelectObject(m_dc, m_oldFont);
        for (HFONT font : m_fonts) DeleteObject(font);
        DeleteObject(m_bitmap);
        DeleteDC(m_dc);
    }

    GdiSurface(const GdiSurface&) = delete;
    GdiSurface& operator=(const GdiSurface&) = delete;

    // Creates a font and selects it.
    HFONT Use(const FontSpec& spec)
    {
        // The angle is passed twice, as escapement and as orientation, so the glyphs turn with
        // their baseline.
        HFONT font = CreateFontW(spec.height, spec.width, spec.escapement, spec.escapement, spec.weight, FALSE,
                                 spec.underline ? TRUE : FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                                 CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, spec.face);
        EXPECT_NE(font, nullptr);
        m_fonts.push_back(font);
        HGDIOBJ previous = SelectObject(m_dc, font);
        // Only the first font displaced is the context's own; later ones are in m_fonts and are
        // deleted by the destructor.
        if (m_oldFont == nullptr) m_oldFont = previous;
        return font;
    }

    void Clear() { std::memset(m_bits, 0, Stride() * static_cast<size_t>(m_height)); }

    HDC dc() const { return m_dc; }
    HBITMAP bitmap() const { return m_bitmap; }
    unsigned char* bits() const { return static_cast<unsigned char*>(m_bits); }
    // DIB rows are padded to 32 bits: a width of 12 gives 4 bytes, a width of 33 gives 8.
    size_t Stride() const { return ((static_cast<size_t>(m_width) + 31) / 32) * 4; }
    int width() const { return m_width; }
    int height() const { return m_height; }

    // Dot (column, row), the row counted from the top of the picture.
    bool Dot(int column, int row) const
    {
        // With a height of 1024, row 0 is the last line in memory, 1023. The leftmost dot is the
        // high bit, so column 10 tests 0x20 in byte 1.
        const unsigned char* line = bits() + static_cast<size_t>(m_height - 1 - row) * Stride();
        return (line[column / 8] & (0x80 >> (column % 8))) != 0;
    }

    int DotCount() const
    {
        int count = 0;
        for (int row = 0; row < m_height; ++row) {
            for (int column = 0; column < m_width; ++column) count += Dot(column, row) ? 1 : 0;
        }
        return count;
    }

    // The rows first .. first + count - 1 as text ('#' ink).
    std::string Rows(int first, int count) const { return platform::DumpDibSection(m_bitmap, first, count); }

private:
    int m_width;
    int m_height;
    HDC m_dc = nullptr;
    HBITMAP m_bitmap = nullptr;
    void* m_bits = nullptr;
    HGDIOBJ m_oldBitmap = nullptr;
    HGDIOBJ m_oldFont = nullptr;
    std::vector<HFONT> m_fonts;
};

// The smallest box holding every dot of ink; empty when there is none.
struct InkBox {
    int left = 0, top = 0, right = -1, bottom = -1;  // inclusive
    bool empty() const { return right < left; }
    bool operator==(const InkBox&) const = default;
};

inline InkBox InkBoxOf(const GdiSurface& surface)
{
    // Starts inside out, so the first dot found sets all four edges; right is still -1 when there
    // was none.
    InkBox box{surface.width(), surface.height(), -1, -1};
    for (int row = 0; row < surface.height(); ++row) {
        for (int column = 0; column < surface.width(); ++column) {
            if (!surface.Dot(column, row)) continue;
            box.left = std::min(box.left, column);
            box.right = std::max(box.right, column);
            box.top = std::min(box.top, row);
            box.bottom = std::max(box.bottom, row);
        }
    }
    return box.right < 0 ? InkBox{} : box;
}

inline std::ostream& operator<<(std::ostream& out, const InkBox& box)
{
    return out << "columns " << box.left << ".." << box.right << ", rows " << box.top << ".." << box.bottom;
}

class ScopedTestRenderer {
public:
    explicit ScopedTestRenderer(bool use = true) : m_saved(platform::IsTestGlyphRendererInUse())
    {
        platform::UseTestGlyphRenderer(use);
    }
    ~ScopedTestRenderer() { platform::UseTestGlyphRenderer(m_saved); }

private:
    bool m_saved;
};

// A nested use must end before the outer one, since each puts back the code page it found.
class ScopedCodePage {
public:
    explicit ScopedCodePage(UINT codePage) : m_saved(platform::AnsiCodePage())
    {
        EXPECT_TRUE(platform::SetAnsiCodePage(codePage));
    }
    ~ScopedCodePage() { platform::SetAnsiCodePage(m_saved); }

private:
    UINT m_saved;
};

}  // namespace j82test
