// TEST UNIT READY (classic). GOOD while the unit has no lasting condition,
// else CHECK CONDITION with it. With byte 5 = 1 it is the reset-unit command:
// the pending sense is dropped and the answer is GOOD.
#include "sim/commands/command_groups.h"
#include "sim/commands/opcodes.h"

namespace sim {

namespace {

CommandResult TestUnitReady(CommandContext& ctx)
{
    if (ctx.block.Byte(5) == 1) {
        ++ctx.state.unit.resets;
        ctx.state.sense.pending.reset();
        return CommandResult::Good();
    }
    if (ctx.state.sense.unitCondition) return CommandResult::Check(*ctx.state.sense.unitCondition);
    return CommandResult::Good();
}

}  // namespace

void RegisterUnitControlCommands(CommandTable& table)
{
    table.Register(CommandGeneration::Classic, kOpTestUnitReady, TestUnitReady);
}

}  // namespace sim
