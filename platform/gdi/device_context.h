#pragma once

// Memory device contexts: each holds one selected bitmap, one selected font
// and the text and background colours and background mode. A new one has
// the stock 1 x 1 monochrome bitmap and a stock font that draws nothing,
// black text on an opaque white background.
#include "platform/base/export.h"
#include "platform/gdi/gdi_types.h"

extern "C" {
J82_PLATFORM_API HDC CreateCompatibleDC(HDC dc);
J82_PLATFORM_API BOOL DeleteDC(HDC dc);
// Selects a font or a bitmap; returns the one it replaces, null on failure.
J82_PLATFORM_API HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
// Deletes a font or a bitmap. One still selected stays usable by that device
// context until it is replaced or the context is deleted. Deleting a stock
// object succeeds and does nothing.
J82_PLATFORM_API BOOL DeleteObject(HGDIOBJ object);
// Return the previous value; CLR_INVALID, or 0 for the mode, on failure.
J82_PLATFORM_API COLORREF SetTextColor(HDC dc, COLORREF colour);
J82_PLATFORM_API COLORREF SetBkColor(HDC dc, COLORREF colour);
J82_PLATFORM_API int SetBkMode(HDC dc, int mode);
}
