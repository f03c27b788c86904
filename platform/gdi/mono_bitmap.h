#pragma once

// The storage of a 1-bit device-independent bitmap as Windows lays it out:
// rows padded to 4 bytes, the leftmost dot in the most significant bit, the
// bottom row first; a colour table of two entries.
#include <array>
#include <memory>

#include "platform/gdi/gdi_types.h"

namespace platform::gdi {

class MonoBitmap {
public:
    // The size must have been checked with StorageSize.
    MonoBitmap(int width, int height, const std::array<RGBQUAD, 2>& palette);

    // Bytes of storage for a size, 0 when the size is refused (not positive,
    // or more than the stand-in gives one bitmap).
    static size_t StorageSize(LONG width, LONG height);
    static size_t StrideOf(LONG width) { return ((static_cast<size_t>(width) + 31) / 32) * 4; }

    BYTE* Bits() { return m_bits.get(); }
    const BYTE* Bits() const { return m_bits.get(); }
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    size_t Stride() const { return m_stride; }

    // The colour-table entry nearest to a colour (the lower one on a tie), as
    // GDI picks the index it draws a colour with.
    int IndexNearest(COLORREF colour) const;

    // Sets one dot, the row counted from the top; dots outside are clipped.
    void Put(long long column, long long row, int index);
    bool Get(int column, int row) const;

private:
    BYTE* RowFromTop(int row) const { return m_bits.get() + static_cast<size_t>(m_height - 1 - row) * m_stride; }

    int m_width;
    int m_height;
    size_t m_stride;
    std::array<RGBQUAD, 2> m_palette;
    std::unique_ptr<BYTE[]> m_bits;
};

}  // namespace platform::gdi
