/*
 * Lays text out left to right in one pass, asking the font for each character's advance and, when
 * wanted, its ink.
 */
#include "platform/gdi/upright_text.h"

namespace platform::gdi {

UprightText LayOutText(FontInstance& font, std::u16string_view text, bool underline, bool withInk)
{
    UprightText result;
    const FontMetrics metrics = font.Metrics();
    result.height = metrics.cellHeight;
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t code = text[i];
        if (code >= 0xD800 && code < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
            // The pair 0xD83D 0xDE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600; the extra ++i skips
            // its second half.
            code = 0x10000 + ((code - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        }
        result.width += font.RenderGlyph(code, result.width, withInk ? &result.ink : nullptr);
    }
    // Runs after the loop because the underline needs the final width.
    if (withInk && underline) {
        for (int row = metrics.underlineTop; row < metrics.underlineTop + metrics.underlineThickness; ++row) {
            for (int column = 0; column < result.width; ++column) result.ink.push_back({column, row});
        }
    }
    return result;
}

}  // namespace platform::gdi
