#pragma once

// What a command handler sees and what it answers.
//
// A handler runs when the engine has received a command block. It answers
// with a CommandResult: no data phase, a data-in phase (the bytes the engine
// sends, already cut by the handler to the command's allocation length), or a
// data-out phase (the number of bytes the engine waits for, and the function
// that takes them); and the status: GOOD, or CHECK CONDITION with its sense.
// A read command that fails sends the data it has (possibly none) before its
// CHECK CONDITION status: InThenCheck.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "sim/engine/command_block.h"
#include "sim/engine/engine_state.h"
#include "sim/engine/model_profile.h"
#include "sim/engine/sense_data.h"

namespace sim {

struct CommandContext {
    const ModelProfile& profile;
    EngineState& state;
    const CommandBlock& block;
};

// The status of a finished command: nullopt is GOOD, a sense is CHECK CONDITION.
using CommandStatus = std::optional<SenseData>;

// Takes the data-out bytes of a command (exactly the announced length).
using DataOutHandler = std::function<CommandStatus(CommandContext&, std::span<const std::uint8_t>)>;

struct CommandResult {
    enum class DataPhase : std::uint8_t { None, In, Out };

    DataPhase phase = DataPhase::None;
    std::vector<std::uint8_t> dataIn;
    std::uint32_t dataOutLength = 0;
    DataOutHandler onDataOut;
    CommandStatus status;
    // The read that takes the data-in stays pending until the test's
    // release (SimulatedDevice::ReleaseDelayed), and the command goes on as
    // usual after it: a sheet held at the feed (sim/feeder/sheet.h).
    bool holdDataIn = false;

    static CommandResult Good() { return CommandResult{}; }
    static CommandResult Check(const SenseData& sense)
    {
        CommandResult r;
        r.status = sense;
        return r;
    }
    static CommandResult In(std::vector<std::uint8_t> data)
    {
        CommandResult r;
        r.phase = DataPhase::In;
        r.dataIn = std::move(data);
        return r;
    }
    static CommandResult InThenCheck(std::vector<std::uint8_t> partial, const SenseData& sense)
    {
        CommandResult r = In(std::move(partial));
        r.status = sense;
        return r;
    }
    static CommandResult Out(std::uint32_t length, DataOutHandler handler)
    {
        CommandResult r;
        r.phase = DataPhase::Out;
        r.dataOutLength = length;
        r.onDataOut = std::move(handler);
        return r;
    }
};

using CommandHandler = std::function<CommandResult(CommandContext&)>;

}  // namespace sim
