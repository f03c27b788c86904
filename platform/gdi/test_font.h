#pragma once

// The fonts of the test renderer; their glyph model is in test_glyph_renderer.h.
#include <memory>

#include "platform/gdi/glyph_renderer.h"

namespace platform::gdi {
std::shared_ptr<FontInstance> OpenTestFont(const FontRequest& request);
}  // namespace platform::gdi
