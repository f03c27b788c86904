/*
 * Prints monochrome pictures as text, either from raw packed rows or from a bitmap handle, whose
 * pixels are read through the picture's own accessor.
 */
#include "platform/gdi/dib_dump.h"

#include <algorithm>

#include "platform/gdi/gdi_objects.h"

namespace platform {

std::string DumpBitRows(const void* rows, size_t rowCount, size_t rowStride, int dotsPerRow)
{
    std::string out;
    const auto* bytes = static_cast<const BYTE*>(rows);
    for (size_t row = 0; row < rowCount; ++row) {
        for (int dot = 0; dot < dotsPerRow; ++dot) {
            // Dot 10 is in byte 1 of its row, under the mask 0x80 >> 2 = 0x20.
            out.push_back((bytes[row * rowStride + dot / 8] & (0x80 >> (dot % 8))) != 0 ? '#' : '.');
        }
        out.push_back('\n');
    }
    return out;
}

std::string DumpDibSection(HBITMAP bitmap, int firstRow, int rowCount)
{
    const auto object = std::static_pointer_cast<gdi::BitmapObject>(gdi::FindObject(bitmap, gdi::ObjectKind::Bitmap));
    if (object == nullptr) return {};
    const gdi::MonoBitmap& picture = object->bitmap;
    // The range is cut to the picture: with a height of 5, firstRow 3 and rowCount 10 print rows 3
    // and 4, and a negative firstRow starts at 0.
    const int first = std::clamp(firstRow, 0, picture.Height());
    const int last = rowCount < 0 ? picture.Height() : std::min(picture.Height(), first + rowCount);
    std::string out;
    for (int row = first; row < last; ++row) {
        for (int column = 0; column < picture.Width(); ++column) out.push_back(picture.Get(column, row) ? '#' : '.');
        out.push_back('\n');
    }
    return out;
}

}  // namespace platform
