#pragma once

// Helpers of the imprinter job tests: imprinter parameter records of the
// usual shapes, byte lists written as hex text, and the test renderer's
// dot lines.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "driver/imprinter/glyph_strip.h"
#include "driver/settings/imprinter_param.h"
#include "tests/common/gdi/gdi_surface.h"

namespace imprjobtest {

// "00 0e 07" -> {0x00, 0x0E, 0x07}.
inline std::vector<std::uint8_t> Hex(const std::string& text)
{
    std::vector<std::uint8_t> bytes;
    std::istringstream in(text);
    std::string item;
    while (in >> item) bytes.push_back(static_cast<std::uint8_t>(std::stoul(item, nullptr, 16)));
    return bytes;
}

inline std::string HexOf(const std::vector<std::uint8_t>& bytes)
{
    std::string text;
    char item[4];
    for (const std::uint8_t b : bytes) {
        std::snprintf(item, sizeof(item), "%02X ", b);
        text += item;
    }
    return text;
}

// An enabled imprinter with only a text at the given rotation.
inline ImprinterParam TextOnly(const std::u16string& text, LONG rotation = 0)
{
    ImprinterParam param;
    param.bEnabled = true;
    param.strImprintText = text;
    param.lFontRotation = rotation;
    param.fTopOffset = 0.5f;  // T = 600
    return param;
}

// Dot line k of a strip as two bytes; lines past the drawn ones are 0.
inline std::vector<std::uint8_t> Line(const GlyphStrip& strip, std::size_t k)
{
    const std::vector<std::uint8_t> bytes = StripBytes(strip, (k + 1) * kDotLineBytes);
    return {bytes[k * 2], bytes[k * 2 + 1]};
}

// Renders with the test renderer for the length of a test.
class TestRendererTest : public ::testing::Test {
private:
    j82test::ScopedTestRenderer m_renderer{true};
};

class FreeTypeTest : public ::testing::Test {
private:
    j82test::ScopedTestRenderer m_renderer{false};
};

}  // namespace imprjobtest
