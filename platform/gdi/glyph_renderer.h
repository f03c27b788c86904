#pragma once

// The interface between the GDI calls and a glyph renderer: a realised font
// lays out glyphs upright, with the reference point at the top-left corner of
// the text's cell; the GDI calls rotate the result.
#include <memory>
#include <string>
#include <vector>

#include "platform/base/win_types.h"

namespace platform::gdi {

// Weights above this take the bold face.
constexpr LONG kBoldWeightAbove = 550;

// What a font was asked for, taken from its LOGFONTW.
struct FontRequest {
    LONG height = 0;      // < 0: character height; > 0: cell height; 0: character height 12
    LONG width = 0;       // average character width; 0: the face's own proportions
    LONG escapement = 0;  // 0, 900, 1800 or 2700
    LONG weight = 0;
    bool underline = false;
    std::u16string face;
};

// One dot of ink, in dots right of and below the reference point.
struct InkDot {
    int column;
    int row;
};

struct FontMetrics {
    int cellHeight;          // ascent plus descent; the height of every text extent
    int underlineTop;        // first row of the underline, from the top of the cell
    int underlineThickness;  // at least 1
};

class FontInstance {
public:
    virtual ~FontInstance() = default;
    virtual FontMetrics Metrics() const = 0;
    // The advance width of one character; appends its ink, drawn with its pen
    // position at penX on the cell's left edge, to ink when ink is not null.
    // Safe to call from several threads.
    virtual int RenderGlyph(char32_t code, int penX, std::vector<InkDot>* ink) = 0;
    // Which renderer, face file and version this is: for pinning golden images.
    virtual std::string Describe() const = 0;
};

// Realises a font with the renderer selected when it is called; null with the
// Win32 error in error when the renderer cannot.
std::shared_ptr<FontInstance> OpenFont(const FontRequest& request, DWORD& error);

}  // namespace platform::gdi
