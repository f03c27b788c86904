/*
 * Renders one text into a glyph strip through a GDI surface. The text is cut to its buffer,
 * reversed where the rotation needs it, measured with the chosen font and drawn, and the dot lines
 * are then copied out with the underline added. The reported length comes from the measurement,
 * not from the lines copied, so it can be larger than the strip's data. When the surface or the
 * font cannot be set up, the measurements stay zero and the strip stays empty.
 */
#include "driver/imprinter/imprint_rasterizer.h"

#include <algorithm>
#include <string>

#include "driver/imprinter/imprint_ansi_text.h"
#include "driver/imprinter/imprint_font.h"
#include "driver/imprinter/imprint_surface.h"

namespace {

bool IsTurned(LONG lRotation) { return lRotation == 90 || lRotation == 270; }

// Owns a font handle for the length of one rasterisation.
class ScopedFont {
public:
    explicit ScopedFont(HFONT font) : m_font(font) {}
    ~ScopedFont()
    {
        if (m_font != nullptr) DeleteObject(m_font);
    }
    // A copy would delete the same font handle twice.
    ScopedFont(const ScopedFont&) = delete;
    ScopedFont& operator=(const ScopedFont&) = delete;
    HFONT get() const { return m_font; }

private:
    HFONT m_font;
};

// At 90 and 270 degrees the turned font runs along the strip, so one call draws the whole text.
// Otherwise the characters are stacked down the strip one by one.
void DrawText(HDC dc, LONG lRotation, DWORD dwLength, const std::string& text, bool bDoubleByte, LONG cellHeight)
{
    const int byteCount = static_cast<int>(text.size());
    if (lRotation == 270) {
        TextOutA(dc, 14, 0, text.data(), byteCount);
        return;
    }
    if (lRotation == 90) {
        TextOutA(dc, -2, static_cast<int>(dwLength), text.data(), byteCount);
        return;
    }
    // One character at a time, one cell below the other.
    const std::u16string wide = bDoubleByte ? ImprintUtf16Text(text) : std::u16string();
    const std::size_t n = bDoubleByte ? wide.size() : text.size();
    for (std::size_t i = 0; i < n; ++i) {
        // At 180 degrees a glyph extends upward from its drawing point, so rows count down from n.
        // Three characters with a cell height of 12 go to rows 36, 24 and 12, against 0, 12 and 24
        // when upright.
        const long long row = lRotation == 180 ? static_cast<long long>(n - i) * cellHeight
                                               : static_cast<long long>(i) * cellHeight;
        // Rows beyond the surface cannot be reached: nothing of them is drawn.
        if (row > kImprintSurfaceLines + cellHeight) continue;
        const int x = lRotation == 180 ? 11 : 0;
        if (bDoubleByte) {
            TextOutW(dc, x, static_cast<int>(row), &wide[i], 1);
        } else {
            TextOutA(dc, x, static_cast<int>(row), &text[i], 1);
        }
    }
}

}  // namespace

void RasterizeImprintText(ImprintTextKind kind, LONG lRotation, BYTE byFontType, GlyphStrip& strip,
                          std::span<LONG> widths, DWORD& dwLength, std::string_view text, bool bDoubleByte,
                          bool bFixedFont)
{
    // The outputs are reset first so that nothing of an earlier strip remains on an early return.
    strip.bytes.clear();
    dwLength = 0;

    std::string working = FitImprintText(text, kImprintTextBufferSize);
    const bool doubleByte = working.empty() ? bDoubleByte : HoldsDoubleByteCharacters(working);
    if ((lRotation == 90 || lRotation == 180) && kind != ImprintTextKind::ImprintText) {
        std::reverse(working.begin(), working.end());
    }

    // The font is declared before the surface and so destroyed after it: the surface must deselect
    // the font before it can be deleted.
    ScopedFont font(CreateImprintFont(byFontType, bFixedFont, lRotation));
    const bool drawUnderline = ImprintUnderlineIsDrawn(byFontType, bFixedFont, lRotation);
    ImprintSurface surface;
    const bool ready = surface.IsReady() && surface.SelectFont(font.get());

    // Extent of the whole text; nothing is measured for an empty text.
    SIZE extent{0, 0};
    if (ready && !working.empty()) {
        if (!GetTextExtentPoint32A(surface.Dc(), working.data(), static_cast<int>(working.size()), &extent)) {
            extent = SIZE{0, 0};
        }
    }
    const LONG x = std::max<LONG>(extent.cx, 0);
    const LONG y = std::max<LONG>(extent.cy, 0);
    // The average is per byte, not per character, and rounds down: 85 dots over 10 bytes give 8.
    const LONG average = working.empty() ? 0 : x / static_cast<LONG>(working.size());

    // Strip length in dot lines.
    const std::size_t n = doubleByte ? ImprintUtf16Length(working) : working.size();
    // A turned text is as long as its width, held to the surface. A stacked text takes one cell
    // height per character and is not held: 100 characters of height 12 report 1200 lines, though
    // 1024 are copied.
    const DWORD length = IsTurned(lRotation) ? static_cast<DWORD>(std::min<LONG>(x, kImprintSurfaceLines))
                                             : static_cast<DWORD>(n * static_cast<std::size_t>(y));

    // For the separators, the loop below replaces this entry with the first character's own width.
    if (!widths.empty()) widths[0] = average;
    if (kind == ImprintTextKind::Separators) {
        const std::size_t count = std::min(widths.size(), working.size());
        for (std::size_t i = 0; i < count; ++i) {
            if (IsTurned(lRotation)) {
                // The cast keeps bytes above 0x7F from turning into huge codes where char is
                // signed.
                const UINT code = static_cast<BYTE>(working[i]);
                INT advance = 0;
                if (!ready || !GetCharWidth32W(surface.Dc(), code, code, &advance)) advance = 0;
                widths[i] = advance;
            } else {
                widths[i] = average;
            }
        }
    }
    dwLength = length;

    // The length and widths are already written, so the caller gets them even without a drawing.
    if (!ready || length == 0) return;
    DrawText(surface.Dc(), lRotation, length, working, doubleByte, y);

    // Only the lines the surface holds are copied; the rest of the strip's
    // length reads as zeros (StripBytes).
    const std::size_t drawn = std::min<std::size_t>(length, kImprintSurfaceLines);
    strip.bytes.resize(drawn * kDotLineBytes);
    for (std::size_t k = 0; k < drawn; ++k) {
        std::array<std::uint8_t, 2> line = surface.DotLine(k);
        if (drawUnderline) {
            // Setting the same dot in each copied line forms one unbroken rule along the strip's
            // edge.
            if (lRotation == 270) line[0] |= 0x80;  // dot 0
            if (lRotation == 90) line[1] |= 0x10;   // dot 11
        }
        strip.bytes[k * kDotLineBytes] = line[0];
        strip.bytes[k * kDotLineBytes + 1] = line[1];
    }
}
