// Which renderer realises new fonts.
#include <atomic>

#include "platform/gdi/freetype_renderer.h"
#include "platform/gdi/test_font.h"
#include "platform/gdi/test_glyph_renderer.h"

namespace {
std::atomic<bool> g_useTestRenderer{false};
}  // namespace

namespace platform {

void UseTestGlyphRenderer(bool use) { g_useTestRenderer = use; }

bool IsTestGlyphRendererInUse() { return g_useTestRenderer; }

}  // namespace platform

namespace platform::gdi {

std::shared_ptr<FontInstance> OpenFont(const FontRequest& request, DWORD& error)
{
    // The flag is read once for each font opened. The test path leaves error as the caller set it,
    // since OpenTestFont takes no error argument; only the FreeType path is handed it.
    if (g_useTestRenderer) return OpenTestFont(request);
    return OpenFreeTypeFont(request, error);
}

}  // namespace platform::gdi
