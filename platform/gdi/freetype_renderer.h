#pragma once

// The glyph renderer over FreeType and the DejaVu faces of face_table.h.
// Glyphs are hinted and rendered in monochrome, so every dot is either ink or
// not. Metrics follow Windows' rules for TrueType faces: a negative height is
// the em size in dots; ascent and descent are the OS/2 table's Windows ascent
// and descent scaled and rounded, and their sum is the cell height; a width
// scales the face horizontally so that its average character width (OS/2)
// becomes that width; a weight above 550 takes the bold face; the underline
// lies where the post table puts it, at least one dot thick. Advances are the
// hinted ones, whole dots, without kerning.
#include <memory>

#include "platform/gdi/glyph_renderer.h"

namespace platform::gdi {
std::shared_ptr<FontInstance> OpenFreeTypeFont(const FontRequest& request, DWORD& error);
}  // namespace platform::gdi
