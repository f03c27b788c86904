/*
 * Derives the status byte from the front sheet alone; sheets queued behind it do not affect it.
 */
#include "sim/feeder/feeder_state.h"

namespace sim {

std::uint8_t MediaStatusByte(const FeederState& feeder)
{
    if (feeder.sheets.empty()) return 0;
    switch (feeder.sheets.front().path) {
    case SheetPath::FrontPath: return 0x21;
    case SheetPath::RearPath: return 0x11;
    case SheetPath::Tray: break;
    }
    return 0x01;
}

}  // namespace sim
