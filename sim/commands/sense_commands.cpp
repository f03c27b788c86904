// REQUEST SENSE of both generations. The reply is the pending sense (then
// cleared), else the unit's lasting condition, else "no sense"; its status is
// GOOD. The classic allocation length is byte 4 (22 or 32), the second
// generation's byte 10 (44); byte 11 of the second-generation block (1 when a
// test-unit-ready asks) is taken as sent and changes nothing in the reply.
#include "sim/commands/command_groups.h"
#include "sim/commands/opcodes.h"

namespace sim {

namespace {

SenseData TakeSense(SenseState& sense)
{
    if (sense.pending) {
        const SenseData s = *sense.pending;
        sense.pending.reset();
        return s;
    }
    return sense.unitCondition.value_or(NoSense());
}

CommandResult RequestSense(CommandContext& ctx)
{
    return CommandResult::In(EncodeClassicSense(TakeSense(ctx.state.sense), ctx.block.Byte(4)));
}

CommandResult RequestSenseNew(CommandContext& ctx)
{
    return CommandResult::In(EncodeSecondGenerationSense(TakeSense(ctx.state.sense), ctx.block.Byte(10)));
}

}  // namespace

void RegisterSenseCommands(CommandTable& table)
{
    table.Register(CommandGeneration::Classic, kOpRequestSense, RequestSense);
    table.Register(CommandGeneration::Second, kOpRequestSenseNew, RequestSenseNew);
}

}  // namespace sim
