#pragma once

// The engine's commands: a table from (generation, opcode) to its handler.
// Each group of commands registers itself from its own file (see
// sim/commands/command_groups.h); DefaultCommandTable() holds every group.
#include <cstdint>
#include <map>
#include <utility>

#include "sim/engine/command_block.h"
#include "sim/engine/command_result.h"

namespace sim {

class CommandTable {
public:
    // A later registration of the same opcode replaces the earlier one.
    void Register(CommandGeneration generation, std::uint8_t opcode, CommandHandler handler);
    // The handler, or null when the engine does not know the opcode.
    const CommandHandler* Find(CommandGeneration generation, std::uint8_t opcode) const;

private:
    std::map<std::pair<CommandGeneration, std::uint8_t>, CommandHandler> m_handlers;
};

CommandTable DefaultCommandTable();

}  // namespace sim
