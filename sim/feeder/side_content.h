#pragma once

// What is printed on one side of a sheet: it renders any line in the form
// the window asks for. Lines past the content's own end are background.
#include <cstdint>
#include <memory>
#include <span>

#include "sim/feeder/line_format.h"
#include "sim/feeder/line_tag.h"

namespace sim {

class SideContent {
public:
    virtual ~SideContent() = default;
    // Fills `out` (format.bytesPerLine bytes) with line `line` of the side.
    virtual void RenderLine(std::uint32_t line, const LineFormat& format, std::span<std::uint8_t> out) const = 0;
};

// The generated test page of a sheet's side: a smooth pattern that differs
// per side and line, with the line tag at the start of every line.
std::shared_ptr<const SideContent> TestPage(std::uint16_t sheet, SheetSide side);

// A white side (line art: every bit 0).
std::shared_ptr<const SideContent> WhitePage();

// The pixel value of the test page, for tests that check decoded images:
// colour channel c (0 red, 1 green, 2 blue; grey: the value) of pixel x in
// line y. The first kLineTagSize bytes of every line carry the tag instead.
std::uint8_t TestPagePixel(SheetSide side, std::uint32_t x, std::uint32_t y, int channel);

}  // namespace sim
