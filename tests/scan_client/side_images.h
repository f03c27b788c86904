#pragma once

// The images a scan client wrote (grey anymaps of tagged sheets, as the
// simulator's feeder makes them), read back: which sheet side each holds
// and whether every line is in its place.
#include <cstdint>
#include <string>
#include <vector>

#include "sim/feeder/line_tag.h"

namespace scanclienttest {

struct ScannedSide {
    std::uint16_t sheet = 0;
    sim::SheetSide side = sim::SheetSide::Front;
    bool pure = false;  // every line the next line of the same side from its first
    std::size_t lines = 0;
};

ScannedSide ReadScannedSide(const std::string& path);
// The images of a folder in the order of their names (page, then side).
std::vector<ScannedSide> ScannedSidesIn(const std::string& folder);

}  // namespace scanclienttest
