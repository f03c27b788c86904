#pragma once

// The font a strip is rendered with: a character height of 12 dots, the face
// by the fixed-font flag, the style by the font type, the escapement by the
// rotation. With the fixed font, the underlined type and a rotation of 90 or
// 270 degrees the font has no underline of its own: the rasteriser draws it
// into the strip instead.
#include "platform/gdi/gdi.h"
#include "platform/windows.h"

// Font types of the imprinter parameter record.
inline constexpr BYTE kImprintFontBold = 1;
inline constexpr BYTE kImprintFontUnderlined = 2;
inline constexpr BYTE kImprintFontWide = 3;

inline constexpr LONG kImprintCharacterHeight = 12;
inline constexpr LONG kImprintWideCharacterWidth = 12;

// 0, 900, 1800 or 2700 for 0, 90, 180 and 270 degrees; 0 for any other
// rotation.
LONG ImprintEscapement(LONG lRotation);

// Whether the underline is drawn into the strip rather than asked of the font.
bool ImprintUnderlineIsDrawn(BYTE byFontType, bool bFixedFont, LONG lRotation);

// The font's request; CreateImprintFont creates it.
LOGFONTW ImprintFontRequest(BYTE byFontType, bool bFixedFont, LONG lRotation);
HFONT CreateImprintFont(BYTE byFontType, bool bFixedFont, LONG lRotation);
