#pragma once

// The document feeder as the engine remembers it: the sheets still to feed
// (the front of the queue feeds next).
#include <cstdint>
#include <deque>

#include "sim/feeder/sheet.h"

namespace sim {

struct FeederState {
    std::deque<Sheet> sheets;
    std::uint16_t nextNumber = 1;
};

// The media status byte of MEDIA CHECK and GET STATUS page 0: bit 0 paper
// in the feeder; with a special sheet next, 0x20 (front path) or 0x10 (rear
// path).
std::uint8_t MediaStatusByte(const FeederState& feeder);

}  // namespace sim
