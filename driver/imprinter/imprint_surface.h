#pragma once

// The rendering surface of one strip: a memory device context with a 1-bit
// device-independent bitmap 12 dots wide and 1024 dot lines high selected
// (rows of 4 bytes, stored bottom-up, palette black then white), all black,
// white text on a transparent background. Private to one rasterisation;
// everything is released with it.
#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/gdi/gdi.h"
#include "platform/windows.h"

inline constexpr int kImprintSurfaceWidth = 12;
inline constexpr int kImprintSurfaceLines = 1024;
inline constexpr std::size_t kImprintSurfaceStride = 4;

class ImprintSurface {
public:
    ImprintSurface();
    ~ImprintSurface();
    ImprintSurface(const ImprintSurface&) = delete;
    ImprintSurface& operator=(const ImprintSurface&) = delete;

    // Whether the device context and the bitmap were made.
    bool IsReady() const { return m_bits != nullptr; }
    HDC Dc() const { return m_dc; }
    // Selects the font; it stays owned by the caller and must outlive the
    // surface's use of it (the surface deselects it when it is released).
    bool SelectFont(HFONT font);

    // The two bytes of dot line k counted from the top (k < 1024).
    std::array<std::uint8_t, 2> DotLine(std::size_t k) const;

private:
    HDC m_dc = nullptr;
    HBITMAP m_bitmap = nullptr;
    HGDIOBJ m_oldBitmap = nullptr;
    HGDIOBJ m_oldFont = nullptr;
    bool m_fontSelected = false;
    const std::uint8_t* m_bits = nullptr;
};
