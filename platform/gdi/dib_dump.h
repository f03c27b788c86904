#pragma once

// Test helpers that print 1-bit pictures as text, one line per row, '#' for a
// set bit and '.' for a clear one, each line ending in '\n': for golden
// images and for readable failures.
#include <string>

#include "platform/base/export.h"
#include "platform/gdi/gdi_types.h"

namespace platform {

// rowCount rows of dotsPerRow dots, row i at rows + i * rowStride, the
// leftmost dot in the most significant bit of each row's first byte (the
// layout of a DIB row and of a strip of 2-byte dot-line words alike).
J82_PLATFORM_API std::string DumpBitRows(const void* rows, size_t rowCount, size_t rowStride, int dotsPerRow);

// Rows of a bitmap made by CreateDIBSection, counted from the top of the
// picture (not of its bottom-up storage); rowCount -1 for all rows from
// firstRow. Empty for a handle that is not a bitmap.
J82_PLATFORM_API std::string DumpDibSection(HBITMAP bitmap, int firstRow = 0, int rowCount = -1);

}  // namespace platform
