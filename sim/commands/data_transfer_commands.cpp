// READ and SEND of both generations. The block names a data type and a
// length; the handler registered for the type answers (sim/engine/
// data_type_table.h). A type the engine does not know is an illegal request
// (invalid field in the command block). A READ sends at most the length the
// block asks for; a SEND takes exactly the announced length.
#include <memory>

#include "sim/commands/command_groups.h"
#include "sim/commands/opcodes.h"

namespace sim {

namespace {

std::uint16_t BE16(const CommandBlock& block, std::size_t at)
{
    return static_cast<std::uint16_t>(block.Byte(at) << 8 | block.Byte(at + 1));
}

DataTransfer Decode(const CommandBlock& block)
{
    DataTransfer transfer;
    transfer.generation = block.generation;
    if (block.generation == CommandGeneration::Classic) {
        transfer.dataType = block.Byte(2);
        transfer.qualifier = BE16(block, 4);
        transfer.length = static_cast<std::uint32_t>(block.Byte(6)) << 16 | block.Byte(7) << 8 | block.Byte(8);
    } else {
        transfer.dataType = BE16(block, 3);
        transfer.length = static_cast<std::uint32_t>(block.Byte(7)) << 24 |
                          static_cast<std::uint32_t>(block.Byte(8)) << 16 | block.Byte(9) << 8 | block.Byte(10);
    }
    return transfer;
}

CommandHandler ReadCommand(std::shared_ptr<const DataTypeTable> types)
{
    return [types](CommandContext& ctx) {
        const DataTransfer transfer = Decode(ctx.block);
        const ReadHandler* handler = types->FindRead(transfer.dataType);
        // A refused read still ends its data phase (with no byte) before the status.
        if (handler == nullptr) return CommandResult::InThenCheck({}, InvalidCdbFieldSense());
        CommandResult result = (*handler)(ctx, transfer);
        if (result.dataIn.size() > transfer.length) result.dataIn.resize(transfer.length);
        return result;
    };
}

CommandHandler SendCommand(std::shared_ptr<const DataTypeTable> types)
{
    return [types](CommandContext& ctx) {
        const DataTransfer transfer = Decode(ctx.block);
        const SendHandler* found = types->FindSend(transfer.dataType);
        if (found == nullptr) return CommandResult::Check(InvalidCdbFieldSense());
        SendHandler handler = *found;
        if (transfer.length == 0) {
            CommandResult result;
            result.status = handler(ctx, transfer, {});
            return result;
        }
        return CommandResult::Out(transfer.length,
                                  [handler, transfer](CommandContext& outCtx, std::span<const std::uint8_t> bytes) {
                                      return handler(outCtx, transfer, bytes);
                                  });
    };
}

}  // namespace

void RegisterDataTransferCommands(CommandTable& table)
{
    const auto types = table.SharedDataTypes();
    table.Register(CommandGeneration::Classic, kOpRead, ReadCommand(types));
    table.Register(CommandGeneration::Classic, kOpSend, SendCommand(types));
    table.Register(CommandGeneration::Second, kOpReadNew, ReadCommand(types));
    table.Register(CommandGeneration::Second, kOpSendNew, SendCommand(types));
}

}  // namespace sim
