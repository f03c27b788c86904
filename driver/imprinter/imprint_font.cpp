/*
 * Turns a font type, a fixed-font flag and a rotation into a GDI font request and creates the
 * font. The underline decision is shared with the rasteriser, so that an underline is either
 * requested here or drawn there, not both.
 */
#include "driver/imprinter/imprint_font.h"

#include <algorithm>
#include <string_view>

namespace {

constexpr std::u16string_view kFixedFace = u"Courier new";
constexpr std::u16string_view kProportionalFace = u"Microsoft Sans Serif";

}  // namespace

LONG ImprintEscapement(LONG lRotation)
{
    // GDI measures escapement in tenths of a degree.
    switch (lRotation) {
    case 90: return 900;
    case 180: return 1800;
    case 270: return 2700;
    default: return 0;
    }
}

bool ImprintUnderlineIsDrawn(BYTE byFontType, bool bFixedFont, LONG lRotation)
{
    return bFixedFont && byFontType == kImprintFontUnderlined && (lRotation == 90 || lRotation == 270);
}

LOGFONTW ImprintFontRequest(BYTE byFontType, bool bFixedFont, LONG lRotation)
{
    LOGFONTW font{};
    // A negative height asks for the character height (cell less leading).
    font.lfHeight = -kImprintCharacterHeight;
    // A width of 0 lets GDI choose the width that suits the height.
    font.lfWidth = byFontType == kImprintFontWide ? kImprintWideCharacterWidth : 0;
    font.lfEscapement = ImprintEscapement(lRotation);
    font.lfOrientation = font.lfEscapement;
    font.lfWeight = byFontType == kImprintFontBold ? FW_BOLD : FW_NORMAL;
    // With the fixed font, an underlined text at 0 degrees gets the font's underline, while at 90
    // degrees this stays 0.
    font.lfUnderline =
        byFontType == kImprintFontUnderlined && !ImprintUnderlineIsDrawn(byFontType, bFixedFont, lRotation) ? 1 : 0;
    font.lfCharSet = DEFAULT_CHARSET;
    font.lfOutPrecision = OUT_DEFAULT_PRECIS;
    font.lfClipPrecision = CLIP_DEFAULT_PRECIS;
    font.lfQuality = DEFAULT_QUALITY;
    font.lfPitchAndFamily = DEFAULT_PITCH | FF_DONTCARE;
    const std::u16string_view face = bFixedFont ? kFixedFace : kProportionalFace;
    // The structure was cleared, so the copied name is followed by a terminating zero.
    std::copy(face.begin(), face.end(), font.lfFaceName);
    return font;
}

// The caller owns the font and must delete it; the handle is null when creation fails.
HFONT CreateImprintFont(BYTE byFontType, bool bFixedFont, LONG lRotation)
{
    const LOGFONTW request = ImprintFontRequest(byFontType, bFixedFont, lRotation);
    return CreateFontIndirectW(&request);
}
