#pragma once

// What the engine remembers between commands. Command handlers read and
// change it through their context; groups of commands keep their own part
// here.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>

#include "sim/engine/scan_setup_state.h"
#include "sim/engine/sense_data.h"
#include "sim/feeder/feeder_state.h"
#include "sim/image/image_engine_state.h"

namespace sim {

struct SenseState {
    // The sense of the last CHECK CONDITION, until a REQUEST SENSE reads it.
    std::optional<SenseData> pending;
    // A lasting condition of the unit (not ready, ...) that TEST UNIT READY
    // and REQUEST SENSE report while no sense is pending.
    std::optional<SenseData> unitCondition;
};

// RESERVE and RELEASE UNIT, the classic reset unit and the firmware reset.
struct UnitState {
    std::set<std::uint8_t> reserved;  // units reserved and not released
    std::uint32_t resets = 0;          // classic reset-unit commands taken
    std::uint32_t firmwareResets = 0;  // second-generation firmware resets taken
};

// The NVRAM block in its wire form (multi-byte fields big-endian). Until a
// SEND writes it, the engine holds the profile's values (NVRAMImage); the
// power-timer SENDs write their fields into it as well.
inline constexpr std::size_t kNVRAMBlockSize = 167;
struct NVRAMState {
    std::optional<std::array<std::uint8_t, kNVRAMBlockSize>> written;
};

struct EngineState {
    SenseState sense;
    UnitState unit;
    NVRAMState nvram;
    // The scan's set-up: window, tables, lamp, media (scan_setup_state.h).
    ScanSetupState scanSetup;
    FeederState feeder;
    ImageEngineState image;
};

}  // namespace sim
