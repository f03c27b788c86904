#pragma once

// READ and SEND carry a data type: the engine's answer depends on it, not on
// the opcode. The data-transfer commands (sim/commands/data_transfer_commands.cpp)
// decode the block and hand the transfer to the handler registered here for
// its type; groups of commands register their types from their own files
// (table.DataTypes().RegisterRead(...)).
#include <cstdint>
#include <functional>
#include <map>
#include <span>

#include "sim/engine/command_result.h"

namespace sim {

// A READ or SEND as the engine decoded it.
struct DataTransfer {
    CommandGeneration generation = CommandGeneration::Second;
    std::uint16_t dataType = 0;   // classic: byte 2; second generation: bytes 3-4
    std::uint16_t qualifier = 0;  // classic bytes 4-5 (big-endian); 0 in the second generation
    std::uint32_t length = 0;     // classic: 24 bits in bytes 6-8; second generation: bytes 7-10
};

// Answers a READ: its data (cut to the transfer length by the caller) and
// status; may answer InThenCheck.
using ReadHandler = std::function<CommandResult(CommandContext&, const DataTransfer&)>;
// Takes the bytes of a SEND (exactly transfer.length bytes) and answers its status.
using SendHandler = std::function<CommandStatus(CommandContext&, const DataTransfer&, std::span<const std::uint8_t>)>;

class DataTypeTable {
public:
    // A later registration of the same type replaces the earlier one.
    void RegisterRead(std::uint16_t dataType, ReadHandler handler);
    void RegisterSend(std::uint16_t dataType, SendHandler handler);
    // The handler, or null when the engine does not know the type.
    const ReadHandler* FindRead(std::uint16_t dataType) const;
    const SendHandler* FindSend(std::uint16_t dataType) const;

private:
    std::map<std::uint16_t, ReadHandler> m_reads;
    std::map<std::uint16_t, SendHandler> m_sends;
};

}  // namespace sim
