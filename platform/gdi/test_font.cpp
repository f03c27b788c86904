/*
 * Builds fonts whose glyphs are computed from the character code and the font request, with no
 * font file behind them. The constructor settles character height, advance and boldness once;
 * Metrics and RenderGlyph only read them, so the same call gives the same dots each time.
 */
#include "platform/gdi/test_font.h"

#include <cstdlib>

#include "platform/gdi/test_glyph_renderer.h"

namespace platform::gdi {
namespace {

class TestFont final : public FontInstance {
public:
    explicit TestFont(const FontRequest& request)
        : m_charHeight(CharHeightOf(request.height)),
          m_advance(request.width != 0 ? std::abs(request.width) : m_charHeight * 2 / 3),
          m_bold(request.weight > kBoldWeightAbove)
    {
    }

    FontMetrics Metrics() const override
    {
        const int cell = m_charHeight + test_glyphs::kLeadingRows;
        return FontMetrics{cell, cell - 2, 1};
    }

    int RenderGlyph(char32_t code, int penX, std::vector<InkDot>* ink) override
    {
        if (ink == nullptr) return m_advance;
        const unsigned low = code & 0xFF;
        // An advance below 8 cuts off the low bits: with an advance of 5 only bits 7 to 3 are
        // drawn.
        for (int k = 0; k < 8 && k < m_advance; ++k) {
            if ((low & (0x80u >> k)) != 0) ink->push_back({penX + k, test_glyphs::kCodeRow});
        }
        const int cell = m_charHeight + test_glyphs::kLeadingRows;
        const int barWidth = m_bold && m_advance >= 2 ? 2 : 1;
        for (int row = test_glyphs::kCodeRow + 1; row < cell; ++row) {
            for (int column = 0; column < barWidth && column < m_advance; ++column)
                ink->push_back({penX + column, row});
        }
        return m_advance;
    }

    std::string Describe() const override
    {
        return "test glyphs: character height " + std::to_string(m_charHeight) + ", advance " +
               std::to_string(m_advance) + (m_bold ? ", bold" : "");
    }

private:
    // A negative height is the character height itself, a positive one includes the two leading
    // rows: -12 and 14 both give 12, while 1 to 3 give 1.
    static int CharHeightOf(LONG height)
    {
        if (height < 0) return -height;
        if (height > 0) return height > test_glyphs::kLeadingRows + 1 ? height - test_glyphs::kLeadingRows : 1;
        return 12;
    }

    // Declared before m_advance because members are initialised in this order and the default
    // advance is computed from it.
    int m_charHeight;
    int m_advance;
    bool m_bold;
};

}  // namespace

std::shared_ptr<FontInstance> OpenTestFont(const FontRequest& request) { return std::make_shared<TestFont>(request); }

}  // namespace platform::gdi
