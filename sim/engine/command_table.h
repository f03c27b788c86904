#pragma once

// The engine's commands: a table from (generation, opcode) to its handler.
// Each group of commands registers itself from its own file (see
// sim/commands/command_groups.h); DefaultCommandTable() holds every group.
#include <cstdint>
#include <map>
#include <memory>
#include <utility>

#include "sim/engine/command_block.h"
#include "sim/engine/command_result.h"
#include "sim/engine/data_type_table.h"

namespace sim {

class CommandTable {
public:
    // A later registration of the same opcode replaces the earlier one.
    void Register(CommandGeneration generation, std::uint8_t opcode, CommandHandler handler);
    // The handler, or null when the engine does not know the opcode.
    const CommandHandler* Find(CommandGeneration generation, std::uint8_t opcode) const;

    // The data types of READ and SEND. Copies of a table share them, so the
    // data-transfer handlers registered with one table see every type
    // registered later.
    DataTypeTable& DataTypes() { return *m_dataTypes; }
    std::shared_ptr<const DataTypeTable> SharedDataTypes() const { return m_dataTypes; }

private:
    std::shared_ptr<DataTypeTable> m_dataTypes = std::make_shared<DataTypeTable>();
    std::map<std::pair<CommandGeneration, std::uint8_t>, CommandHandler> m_handlers;
};

CommandTable DefaultCommandTable();

}  // namespace sim
