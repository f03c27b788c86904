/*
 * Provides a one-bit-per-pixel bitmap that GDI draws into and whose rows can be read directly from
 * memory. The constructor creates a device context and selects the bitmap into it, a font is then
 * selected for drawing, and finished dot lines are read back one at a time. The destructor undoes
 * the selections before it frees what the surface owns.
 */
#include "driver/imprinter/imprint_surface.h"

#include <cassert>

namespace {

constexpr LONG kPixelsPerMetre = 2953;

// The header and the two colours of the surface's bitmap, laid out as a
// BITMAPINFO with a colour table of two entries.
struct TwoColourBitmapInfo {
    BITMAPINFOHEADER bmiHeader;
    RGBQUAD bmiColors[2];
};
// The 40-byte header must be followed directly by two 4-byte colours, since GDI reads the
// structure as a BITMAPINFO.
static_assert(sizeof(TwoColourBitmapInfo) == 48);

TwoColourBitmapInfo SurfaceBitmapInfo()
{
    TwoColourBitmapInfo info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = kImprintSurfaceWidth;
    info.bmiHeader.biHeight = kImprintSurfaceLines;  // bottom-up
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 1;
    info.bmiHeader.biCompression = BI_RGB;
    info.bmiHeader.biSizeImage = static_cast<DWORD>(kImprintSurfaceStride * kImprintSurfaceLines);
    info.bmiHeader.biXPelsPerMeter = kPixelsPerMetre;
    info.bmiHeader.biYPelsPerMeter = kPixelsPerMetre;
    info.bmiHeader.biClrUsed = 2;
    info.bmiHeader.biClrImportant = 2;
    info.bmiColors[0] = RGBQUAD{0, 0, 0, 0};
    // White is index 1, so drawing in white sets bits, and a set bit is a printed dot.
    info.bmiColors[1] = RGBQUAD{255, 255, 255, 0};
    return info;
}

}  // namespace

ImprintSurface::ImprintSurface()
{
    m_dc = CreateCompatibleDC(nullptr);
    if (m_dc == nullptr) return;
    const TwoColourBitmapInfo info = SurfaceBitmapInfo();
    void* bits = nullptr;
    m_bitmap = CreateDIBSection(m_dc, reinterpret_cast<const BITMAPINFO*>(&info), DIB_RGB_COLORS, &bits, nullptr, 0);
    if (m_bitmap == nullptr || bits == nullptr) return;
    // The old bitmap is kept because the destructor must select it again before deleting this one.
    m_oldBitmap = SelectObject(m_dc, m_bitmap);
    if (m_oldBitmap == nullptr) return;
    // The storage starts zeroed: every dot black.
    m_bits = static_cast<const std::uint8_t*>(bits);
    SetTextColor(m_dc, RGB(255, 255, 255));
    // Without a transparent background, each character's cell could clear dots its neighbour has
    // already drawn.
    SetBkMode(m_dc, TRANSPARENT);
}

ImprintSurface::~ImprintSurface()
{
    // The context goes last, as the selections before it still need it.
    if (m_fontSelected) SelectObject(m_dc, m_oldFont);
    if (m_oldBitmap != nullptr) SelectObject(m_dc, m_oldBitmap);
    if (m_bitmap != nullptr) DeleteObject(m_bitmap);
    if (m_dc != nullptr) DeleteDC(m_dc);
}

// The surface does not take ownership: the font must outlive its selection here.
bool ImprintSurface::SelectFont(HFONT font)
{
    if (m_dc == nullptr || font == nullptr) return false;
    HGDIOBJ previous = SelectObject(m_dc, font);
    if (previous == nullptr) return false;
    // Only the font found at the first call is kept, so a second call cannot replace it with one
    // of the caller's fonts.
    if (!m_fontSelected) m_oldFont = previous;
    m_fontSelected = true;
    return true;
}

std::array<std::uint8_t, 2> ImprintSurface::DotLine(std::size_t k) const
{
    assert(m_bits != nullptr && k < static_cast<std::size_t>(kImprintSurfaceLines));
    const std::uint8_t* row = m_bits + (static_cast<std::size_t>(kImprintSurfaceLines) - 1 - k) * kImprintSurfaceStride;
    // Dots 12 to 15 of a row are padding, never part of a dot line.
    return {row[0], static_cast<std::uint8_t>(row[1] & 0xF0)};
}
