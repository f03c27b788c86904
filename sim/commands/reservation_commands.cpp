// RESERVE UNIT and RELEASE UNIT of both generations (classic 0x16 and 0x17
// with the unit in byte 5, second generation 0xE6 and 0xE7 with the unit in
// byte 11), and the second generation's firmware reset (0xFF), which drops
// the reservations and any pending sense. Releasing unit 1 cancels the scan:
// the scan unit (0) is given back with it.
#include "sim/commands/command_groups.h"
#include "sim/commands/opcodes.h"
#include "sim/engine/image_engine.h"

namespace sim {

namespace {

constexpr std::uint8_t kScanUnit = 0;
constexpr std::uint8_t kCancelScanUnit = 1;

std::size_t UnitByte(const CommandBlock& block) { return block.generation == CommandGeneration::Classic ? 5 : 11; }

CommandResult Reserve(CommandContext& ctx)
{
    ctx.state.unit.reserved.insert(ctx.block.Byte(UnitByte(ctx.block)));
    return CommandResult::Good();
}

// The feeder sees the release too: it ejects the sheet of a page in
// progress, and a double feed armed for the release strikes here.
CommandResult Release(CommandContext& ctx)
{
    const std::uint8_t unit = ctx.block.Byte(UnitByte(ctx.block));
    ctx.state.unit.reserved.erase(unit);
    if (unit == kCancelScanUnit) ctx.state.unit.reserved.erase(kScanUnit);
    if (const CommandStatus status = ImageEngineReleaseUnit(ctx.state, unit)) return CommandResult::Check(*status);
    return CommandResult::Good();
}

CommandResult ResetFirmware(CommandContext& ctx)
{
    ++ctx.state.unit.firmwareResets;
    ctx.state.unit.reserved.clear();
    ctx.state.sense.pending.reset();
    return CommandResult::Good();
}

}  // namespace

void RegisterReservationCommands(CommandTable& table)
{
    table.Register(CommandGeneration::Classic, kOpReserveUnit, Reserve);
    table.Register(CommandGeneration::Classic, kOpReleaseUnit, Release);
    table.Register(CommandGeneration::Second, kOpReserveUnitNew, Reserve);
    table.Register(CommandGeneration::Second, kOpReleaseUnitNew, Release);
    table.Register(CommandGeneration::Second, kOpResetFirmwareNew, ResetFirmware);
}

}  // namespace sim
