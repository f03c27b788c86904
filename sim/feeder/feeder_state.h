#pragma once

// The document feeder as the engine remembers it: the sheets still to feed
// (the front of the queue feeds next) and the lamp.
#include <cstdint>
#include <deque>

#include "sim/feeder/sheet.h"

namespace sim {

// Lamp status values of the lamp status read: 1 ready, 0 or 2 warming up.
constexpr std::uint8_t kLampReady = 1;

struct FeederState {
    std::deque<Sheet> sheets;
    std::uint16_t nextNumber = 1;
    std::uint8_t lampStatus = kLampReady;
};

// The media status byte of MEDIA CHECK and GET STATUS page 0: bit 0 paper
// in the feeder; with a special sheet next, 0x20 (front path) or 0x10 (rear
// path).
std::uint8_t MediaStatusByte(const FeederState& feeder);

}  // namespace sim
