// The generated test page and the white page.
#include <algorithm>

#include "sim/feeder/side_content.h"

namespace sim {

namespace {

class TestPageContent final : public SideContent {
public:
    TestPageContent(std::uint16_t sheet, SheetSide side) : m_sheet(sheet), m_side(side) {}

    void RenderLine(std::uint32_t line, const LineFormat& format, std::span<std::uint8_t> out) const override
    {
        std::fill(out.begin(), out.end(), std::uint8_t{0});
        for (std::uint32_t x = 0; x < format.pixels; ++x) {
            switch (format.kind) {
            case LineKind::Color:
                for (int c = 0; c < 3; ++c) {
                    const std::size_t at = static_cast<std::size_t>(x) * 3 + static_cast<std::size_t>(c);
                    if (at < out.size()) out[at] = TestPagePixel(m_side, x, line, c);
                }
                break;
            case LineKind::Gray:
                if (x < out.size()) out[x] = TestPagePixel(m_side, x, line, 0);
                break;
            case LineKind::LineArt:
                if (x / 8 < out.size() && TestPagePixel(m_side, x, line, 0) < 128) {
                    out[x / 8] = static_cast<std::uint8_t>(out[x / 8] | (0x80 >> (x % 8)));
                }
                break;
            }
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
    const std::uint32_t s = side == SheetSide::Back ? 64 : 0;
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
