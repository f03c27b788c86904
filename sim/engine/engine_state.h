#pragma once

// What the engine remembers between commands. Command handlers read and
// change it through their context; groups of commands keep their own part
// here (identity and unit control need only the sense state).
#include <optional>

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

struct EngineState {
    SenseState sense;
    FeederState feeder;
    ImageEngineState image;
};

}  // namespace sim
