// The generated test page and the white page.
#include <algorithm>
#include <map>
#include <tuple>
#include <vector>

#include "platform/base/mutex.h"
#include "sim/feeder/side_content.h"

namespace sim {

namespace {

// Pixel values of the test page by the line's row of the pattern: channel 0
// (red, grey, line art) is (x / 2 + k) % 200 + 28 with k = (y / 3 + s) % 200
// for the side's shift s; channel 1 (green) is one value along a line;
// channel 2 (blue) depends on x alone.
constexpr std::uint32_t kPatternRows = 200;

std::uint32_t SideShift(SheetSide side) { return side == SheetSide::Back ? 64 : 0; }

std::uint32_t PatternRow(SheetSide side, std::uint32_t line) { return (line / 3 + SideShift(side)) % kPatternRows; }

std::uint8_t RowPixel(std::uint32_t x, std::uint32_t row)
{
    return static_cast<std::uint8_t>((x / 2 + row) % 200 + 28);
}

// The 200 rows of the pattern in one line form and size, without the green
// channel (left 0) and without the tag, made once and shared by every test
// page of the side in that form.
class PatternRows {
public:
    PatternRows(SheetSide side, const LineFormat& format, std::size_t size) : m_size(size), m_bytes(kPatternRows * size)
    {
        for (std::uint32_t row = 0; row < kPatternRows; ++row) {
            const std::span<std::uint8_t> out(m_bytes.data() + row * size, size);
            for (std::uint32_t x = 0; x < format.pixels; ++x) {
                switch (format.kind) {
                case LineKind::Color: {
                    const std::size_t at = static_cast<std::size_t>(x) * 3;
                    if (at < size) out[at] = RowPixel(x, row);
                    if (at + 2 < size) out[at + 2] = TestPagePixel(side, x, 0, 2);
                    break;
                }
                case LineKind::Gray:
                    if (x < size) out[x] = RowPixel(x, row);
                    break;
                case LineKind::LineArt:
                    if (x / 8 < size && RowPixel(x, row) < 128) {
                        out[x / 8] = static_cast<std::uint8_t>(out[x / 8] | (0x80 >> (x % 8)));
                    }
                    break;
                }
            }
        }
    }

    std::span<const std::uint8_t> Row(std::uint32_t row) const { return {m_bytes.data() + row * m_size, m_size}; }

private:
    const std::size_t m_size;
    std::vector<std::uint8_t> m_bytes;
};

// The rows of every form asked for so far, for the life of the process.
const PatternRows& RowsOf(SheetSide side, const LineFormat& format, std::size_t size)
{
    using Key = std::tuple<SheetSide, LineKind, std::uint32_t, std::size_t>;
    // Guards the rows made so far; a form's rows are made with it held.
    static platform::Mutex mutex;
    static std::map<Key, std::unique_ptr<const PatternRows>> rows;
    const platform::MutexLock lock(mutex);
    auto& entry = rows[Key{side, format.kind, format.pixels, size}];
    if (!entry) entry = std::make_unique<const PatternRows>(side, format, size);
    return *entry;
}

class TestPageContent final : public SideContent {
public:
    TestPageContent(std::uint16_t sheet, SheetSide side) : m_sheet(sheet), m_side(side) {}

    void RenderLine(std::uint32_t line, const LineFormat& format, std::span<std::uint8_t> out) const override
    {
        const std::span<const std::uint8_t> row = RowsOf(m_side, format, out.size()).Row(PatternRow(m_side, line));
        std::copy(row.begin(), row.end(), out.begin());
        if (format.kind == LineKind::Color) {
            const std::uint8_t green = TestPagePixel(m_side, 0, line, 1);
            for (std::size_t at = 1; at < out.size() && at / 3 < format.pixels; at += 3) out[at] = green;
        }
        WriteLineTag(LineTag{m_sheet, m_side, line}, out);
    }

private:
    const std::uint16_t m_sheet;
    const SheetSide m_side;
};

class WhiteContent final : public SideContent {
public:
    void RenderLine(std::uint32_t, const LineFormat& format, std::span<std::uint8_t> out) const override
    {
        std::fill(out.begin(), out.end(), format.kind == LineKind::LineArt ? 0x00 : 0xFF);
    }
};

}  // namespace

std::uint8_t TestPagePixel(SheetSide side, std::uint32_t x, std::uint32_t y, int channel)
{
    const std::uint32_t s = SideShift(side);
    switch (channel) {
    case 0: return static_cast<std::uint8_t>((x / 2 + y / 3 + s) % 200 + 28);
    case 1: return static_cast<std::uint8_t>((y / 2 + s) % 200 + 28);
    default: return static_cast<std::uint8_t>((x / 4 + 96 + s) % 200 + 28);
    }
}

std::shared_ptr<const SideContent> TestPage(std::uint16_t sheet, SheetSide side)
{
    return std::make_shared<TestPageContent>(sheet, side);
}

std::shared_ptr<const SideContent> WhitePage() { return std::make_shared<WhiteContent>(); }

}  // namespace sim
