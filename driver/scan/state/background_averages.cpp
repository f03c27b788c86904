/*
 * Reduces a background raster to one mean per channel and side. ComputeBackgroundAverages splits
 * the raster by the duplex flag and passes each line to ColourMeans or GrayMean, as the window's
 * composition asks.
 */
#include "driver/scan/state/background_averages.h"

#include <cstdint>

namespace {

std::array<BYTE, 3> ColourMeans(std::span<const BYTE> line)
{
    std::array<BYTE, 3> means{};
    // A line of 7 bytes has 2 whole pixels; the seventh byte counts for no channel.
    const size_t pixels = line.size() / 3;
    if (pixels == 0) return means;
    for (size_t c = 0; c < 3; ++c) {
        std::uint64_t sum = 0;
        for (size_t p = 0; p < pixels; ++p) sum += line[p * 3 + c];
        means[c] = static_cast<BYTE>((sum / pixels) & 0xFF);
    }
    return means;
}

std::array<BYTE, 3> GrayMean(std::span<const BYTE> line)
{
    std::array<BYTE, 3> means{};
    if (line.empty()) return means;
    std::uint64_t sum = 0;
    for (BYTE b : line) sum += b;
    means[0] = static_cast<BYTE>((sum / line.size()) & 0xFF);
    return means;
}

}  // namespace

BackgroundAverages ComputeBackgroundAverages(const WindowDescriptor& window, std::span<const BYTE> raster, bool duplex)
{
    // A duplex raster of 7 bytes gives two lines of 3, and the last byte is left out.
    const size_t n = duplex ? raster.size() / 2 : raster.size();
    const bool colour = window.Get(WindowField::ImageComp) == WindowValue::kColour;
    auto means = [&](std::span<const BYTE> line) { return colour ? ColourMeans(line) : GrayMean(line); };
    BackgroundAverages averages;
    averages.front = means(raster.first(n));
    if (duplex) averages.back = means(raster.subspan(n, n));
    return averages;
}
