/*
 * Reduces one side's part of the background raster to a single fill byte: it picks the side's
 * half, clips it to a line, then thresholds set bits or averages bytes.
 */
#include "driver/scan/background_fill.h"

#include <algorithm>
#include <bit>
#include <cstdint>

BYTE BackgroundFillByte(const WindowDescriptor& window, const BackgroundFillSource& source)
{
    const size_t half = source.raster.size() / 2;
    const bool fromBack = source.backSide && !source.singleLine;
    std::span<const BYTE> line = fromBack ? source.raster.subspan(half) : source.raster;
    const size_t sideLength = source.singleLine ? source.raster.size() : half;
    // An odd raster of 5 bytes gives a half of 2, while the back's span holds 3 bytes; the minimum
    // drops the extra one.
    line = line.first(std::min<size_t>({line.size(), sideLength, source.bytesPerLine}));
    if (line.empty()) return 0;

    if (window.Get(WindowField::ImageComp) < WindowValue::kGray) {
        std::uint64_t bits = 0;
        for (BYTE b : line) bits += static_cast<unsigned>(std::popcount(static_cast<unsigned>(b)));
        return bits >= source.bytesPerLine / 2 ? 0xFF : 0x00;
    }
    std::uint64_t sum = 0;
    for (BYTE b : line) sum += b;
    return static_cast<BYTE>((sum / line.size()) & 0xFF);
}
