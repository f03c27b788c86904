/*
 * Sizes, allocates and edits the pixels of a two-colour bitmap. StorageSize must accept a size
 * before the constructor allocates zeroed rows for it. Put and Get then address dots from the top
 * through RowFromTop, while IndexNearest turns a colour into the index Put expects.
 */
#include "platform/gdi/mono_bitmap.h"

namespace platform::gdi {
namespace {
constexpr size_t kMaxStorage = size_t{64} << 20;
}  // namespace

MonoBitmap::MonoBitmap(int width, int height, const std::array<RGBQUAD, 2>& palette)
    : m_width(width),
      m_height(height),
      m_stride(StrideOf(width)),
      m_palette(palette),
      m_bits(new BYTE[StorageSize(width, height)]())
{
}

size_t MonoBitmap::StorageSize(LONG width, LONG height)
{
    if (width <= 0 || height <= 0) return 0;
    const size_t stride = StrideOf(width);
    // Dividing first avoids overflow in the product: a width of 100 has a stride of 16 and allows
    // 4194304 rows.
    if (static_cast<size_t>(height) > kMaxStorage / stride) return 0;
    return stride * static_cast<size_t>(height);
}

int MonoBitmap::IndexNearest(COLORREF colour) const
{
    const int red = colour & 0xFF;
    const int green = (colour >> 8) & 0xFF;
    const int blue = (colour >> 16) & 0xFF;
    long best = -1;
    int bestIndex = 0;
    for (int i = 0; i < 2; ++i) {
        const long dr = red - m_palette[i].rgbRed;
        const long dg = green - m_palette[i].rgbGreen;
        const long db = blue - m_palette[i].rgbBlue;
        const long distance = dr * dr + dg * dg + db * db;
        // The strict comparison keeps entry 0 on a tie; -1 means nothing has been measured yet.
        if (best < 0 || distance < best) {
            best = distance;
            bestIndex = i;
        }
    }
    return bestIndex;
}

void MonoBitmap::Put(long long column, long long row, int index)
{
    if (column < 0 || row < 0 || column >= m_width || row >= m_height) return;
    BYTE& byte = RowFromTop(static_cast<int>(row))[column / 8];
    // Column 10 is in byte 1 with mask 0x20.
    const BYTE mask = static_cast<BYTE>(0x80 >> (column % 8));
    byte = index != 0 ? static_cast<BYTE>(byte | mask) : static_cast<BYTE>(byte & ~mask);
}

bool MonoBitmap::Get(int column, int row) const
{
    if (column < 0 || row < 0 || column >= m_width || row >= m_height) return false;
    return (RowFromTop(row)[column / 8] & (0x80 >> (column % 8))) != 0;
}

}  // namespace platform::gdi
