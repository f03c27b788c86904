#pragma once

// The sheet sides a scanning client saved as grey anymaps ("P5"), told
// apart by the line tags of the simulator's test pages: which sheet and
// side an image shows, and whether every line is the next line of that
// side from line 0.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "sim/feeder/line_tag.h"

namespace j82test {

struct SideImage {
    // The tag of the first line.
    std::uint16_t sheet = 0;
    sim::SheetSide side = sim::SheetSide::Front;
    // The image's height; 0 when the file is no whole grey anymap.
    std::size_t lines = 0;
    // Every line is the next line of the same side from its first.
    bool pure = false;
    // Why the image is not pure (empty when it is).
    std::string fault;
};

SideImage ReadSideFile(const std::string& path);

// The images of a folder in the order of their names: page, then side
// (page-001-front before page-001-back).
std::vector<SideImage> ImagesIn(const std::string& folder);

}  // namespace j82test
