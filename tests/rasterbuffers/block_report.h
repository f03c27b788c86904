#pragma once

// A text of everything a block set holds, walked from its first block: per
// block its fill level, its description's values and its filled bytes,
// then each side's background data. Two sets over the same shared bytes give
// the same text.
#include <string>

#include "rasterbuffers/raster_blocks_interfaces.h"

namespace j82test {

// Empty when a call failed.
std::string DescribeBlocks(IRasterBlocks* set);

}  // namespace j82test
