#pragma once

// Measuring and drawing text with the font selected into a memory device
// context. The narrow calls decode their text in the ANSI code page
// (code_page.h) and then work as the wide ones.
//
// Text is drawn with its reference point at the top-left corner of its cell
// (the alignment TA_TOP | TA_LEFT, the only one). The point (x, y) is the
// corner of a dot: dot (c, r) covers c..c+1 across and r..r+1 down. With an
// escapement the upright text (its ink and, on an opaque background, its
// cell) turns counter-clockwise as seen on the surface, by exact right
// angles, about the reference point; the dot u to the right of and v below
// the reference point of the upright text lands on
//      0:  (x + u,     y + v)
//    900:  (x + v,     y - u - 1)     the text runs upwards
//   1800:  (x - u - 1, y - v - 1)
//   2700:  (x - v - 1, y + u)         the text runs downwards
// Dots outside the bitmap are dropped. Text takes the colour-table index
// nearest to the text colour; an opaque background fills the text's cell with
// the index nearest to the background colour first. Extents and advance widths
// are those of the upright text whatever the escapement: the width the sum of
// the characters' advances, the height the font's cell height. The stock font
// measures and draws nothing: calls with it fail with ERROR_NOT_SUPPORTED.
#include "platform/base/export.h"
#include "platform/gdi/gdi_types.h"

extern "C" {
J82_PLATFORM_API BOOL GetTextExtentPoint32W(HDC dc, LPCWSTR text, int count, SIZE* size);
J82_PLATFORM_API BOOL GetTextExtentPoint32A(HDC dc, LPCSTR text, int count, SIZE* size);
// Advance widths of the character codes first to last (UTF-16 code points).
J82_PLATFORM_API BOOL GetCharWidth32W(HDC dc, UINT first, UINT last, INT* widths);
J82_PLATFORM_API BOOL TextOutW(HDC dc, int x, int y, LPCWSTR text, int count);
J82_PLATFORM_API BOOL TextOutA(HDC dc, int x, int y, LPCSTR text, int count);
}
