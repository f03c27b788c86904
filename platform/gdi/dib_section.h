#pragma once

// Device-independent bitmaps whose storage the caller writes and reads
// directly. The stand-in makes 1-bit bitmaps stored bottom-up (a positive
// height) with their colours in the caller's table (DIB_RGB_COLORS), in
// memory of its own (no section handle). The storage starts zeroed and stays
// valid until the bitmap is deleted and no device context has it selected.
#include "platform/base/export.h"
#include "platform/gdi/gdi_types.h"

extern "C" {
J82_PLATFORM_API HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section,
                                          DWORD offset);
}
