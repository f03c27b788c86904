/*
 * Finds how far a page's content reaches by walking a chunk's lines from its end towards its start
 * and stopping at the first one that does not look like background. A line is reduced to a count
 * of set bits or to channel means, as the window's image composition decides, and compared with
 * the check's tolerance and references. Nothing is kept between calls, so the running result
 * travels through linesBefore and previousContentLines.
 */
#include "driver/scan/trailing_background.h"

#include <algorithm>
#include <bit>
#include <cstdint>

namespace {

constexpr std::int64_t kDarkReferenceFloor = 30;

bool DiffersFromBackground(BYTE value, BYTE reference, DWORD tolerance)
{
    // Signed copies let ref - t go below zero instead of wrapping. With reference 200 and
    // tolerance 5, 194 and 206 differ but 195 and 205 do not; with reference 25 a darker line
    // never differs.
    const std::int64_t v = value;
    const std::int64_t ref = reference;
    const std::int64_t t = tolerance;
    return v > ref + t || (v < ref - t && ref > std::max(t, kDarkReferenceFloor));
}

BYTE MeanOf(std::uint64_t sum, size_t count) { return static_cast<BYTE>((sum / count) & 0xFF); }

bool IsContentLine(const TrailingBackgroundCheck& check, std::span<const BYTE> line)
{
    switch (check.window->Get(WindowField::ImageComp)) {
    case WindowValue::kLineArt: {
        std::uint64_t bits = 0;
        for (BYTE b : line) bits += static_cast<unsigned>(std::popcount(static_cast<unsigned>(b)));
        // The division rounds down: tolerance 5 on a 100-byte line gives 4000 / 255 = 15, so 16
        // set bits make it content.
        return bits > std::uint64_t{check.tolerance} * line.size() * 8 / 255;
    }
    case WindowValue::kGray: {
        std::uint64_t sum = 0;
        for (BYTE b : line) sum += b;
        return DiffersFromBackground(MeanOf(sum, line.size()), check.reference[0], check.tolerance);
    }
    default: {
        const size_t pixels = line.size() / 3;
        // Keeps MeanOf from dividing by zero when the line is shorter than one pixel.
        if (pixels == 0) return false;
        for (size_t c = 0; c < 3; ++c) {
            std::uint64_t sum = 0;
            for (size_t p = 0; p < pixels; ++p) sum += line[p * 3 + c];
            if (DiffersFromBackground(MeanOf(sum, pixels), check.reference[c], check.tolerance)) return true;
        }
        return false;
    }
    }
}

}  // namespace

DWORD BackgroundTrailingLines(const TrailingBackgroundCheck& check, std::span<const BYTE> data, DWORD bytes,
                              DWORD linesBefore, DWORD previousContentLines)
{
    const DWORD bpl = check.bytesPerLine;
    if (check.window == nullptr || data.empty() || bytes == 0 || bpl == 0) return previousContentLines;
    // Only what the buffer really holds.
    const size_t held = std::min<size_t>(bytes, data.size());
    const size_t lines = held / bpl;
    for (size_t i = lines; i >= 1; --i) {
        // The i-th line from the chunk's start; the last one ends at the
        // chunk's end.
        const size_t start = held - (lines - i + 1) * bpl;
        if (IsContentLine(check, data.subspan(start, bpl))) return linesBefore + static_cast<DWORD>(i);
    }
    return previousContentLines;
}
