#pragma once

// Logical fonts. A font is realised when it is created, by the renderer that
// is selected then (FreeType over the DejaVu faces, or the test renderer of
// test_glyph_renderer.h). Of the LOGFONTW the stand-in takes the height, the
// width, the escapement (0, 900, 1800 or 2700 tenths of a degree, or those
// plus or minus whole turns; other angles are refused with
// ERROR_INVALID_PARAMETER), the weight, the underline flag and the face name;
// as Windows does in its compatible graphics mode it ignores the orientation
// and turns the characters with the escapement. Italic, strike-out, character
// set, precisions, quality and pitch have no effect. Heights and widths above
// 512 dots are refused.
#include <string>

#include "platform/base/export.h"
#include "platform/gdi/gdi_types.h"

extern "C" {
J82_PLATFORM_API HFONT CreateFontIndirectW(const LOGFONTW* font);
J82_PLATFORM_API HFONT CreateFontW(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                                   DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision,
                                   DWORD clipPrecision, DWORD quality, DWORD pitchAndFamily, LPCWSTR faceName);
}

namespace platform {

// Test helper: the renderer, face file and font version behind a font, for
// pinning golden images; empty for a handle that is not a font.
J82_PLATFORM_API std::string DescribeFont(HFONT font);

}  // namespace platform
