/*
 * Keeps handlers in a map keyed by generation and opcode together, so one opcode can have a
 * different handler in each generation.
 */
#include "sim/engine/command_table.h"

namespace sim {

void CommandTable::Register(CommandGeneration generation, std::uint8_t opcode, CommandHandler handler)
{
    m_handlers[{generation, opcode}] = std::move(handler);
}

const CommandHandler* CommandTable::Find(CommandGeneration generation, std::uint8_t opcode) const
{
    const auto it = m_handlers.find({generation, opcode});
    return it == m_handlers.end() ? nullptr : &it->second;
}

}  // namespace sim
