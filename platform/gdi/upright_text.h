#pragma once

// A text laid out upright with one font: its extent and its ink, underline
// included, relative to the reference point at the top-left of its cell.
#include <string_view>
#include <vector>

#include "platform/gdi/glyph_renderer.h"

namespace platform::gdi {

struct UprightText {
    int width = 0;   // sum of the advance widths
    int height = 0;  // the font's cell height
    std::vector<InkDot> ink;
};

// UTF-16 text; a surrogate pair is one character, a lone surrogate one too.
// Without withInk only the extent is computed.
UprightText LayOutText(FontInstance& font, std::u16string_view text, bool underline, bool withInk);

}  // namespace platform::gdi
