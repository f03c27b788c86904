// SET WINDOW of both generations, SCAN and OBJECT POSITION.
//
// SET WINDOW takes its block (classic: the length in byte 8, the 8-byte
// header and the descriptor; second generation: 96 bytes, byte 10) and keeps
// the parsed window as the scan's window; a block that is no window is an
// illegal request (invalid field in the parameter list) and leaves the
// window as it was. A new window gives up a page still in progress and
// ejects its sheet. SCAN (classic) starts the scan; the second generation
// has no SCAN: its scan starts at the first image read. OBJECT POSITION is
// accepted and counted.
#include "sim/commands/command_groups.h"
#include "sim/commands/opcodes.h"
#include "sim/commands/scan_data_types.h"
#include "sim/commands/scan_window_parse.h"
#include "sim/engine/image_engine.h"

namespace sim {

namespace {

CommandStatus KeepWindow(CommandContext& ctx, std::optional<ScanWindow> window)
{
    if (!window) return InvalidParameterFieldSense();
    ScanSetupState& setup = ctx.state.scanSetup;
    setup.window = std::move(*window);
    ++setup.windowsSet;
    ImageEngineNewWindow(ctx.state);
    return std::nullopt;
}

CommandResult SetWindow(CommandContext& ctx)
{
    const std::uint32_t length = ctx.block.Byte(8);
    if (length == 0) return CommandResult::Good();
    return CommandResult::Out(length, [](CommandContext& out, std::span<const std::uint8_t> bytes) {
        return KeepWindow(out, ParseClassicWindow(bytes));
    });
}

CommandResult SetWindowNew(CommandContext& ctx)
{
    const std::uint32_t length = ctx.block.Byte(10);
    if (length != kWindowNewSize) return CommandResult::Check(InvalidCdbFieldSense());
    return CommandResult::Out(length, [](CommandContext& out, std::span<const std::uint8_t> bytes) {
        return KeepWindow(out, ParseWindowNew(bytes));
    });
}

CommandResult Scan(CommandContext& ctx)
{
    ScanSetupState& setup = ctx.state.scanSetup;
    setup.scanStarted = true;
    ++setup.scanStarts;
    if (const CommandStatus status = ImageEngineStartScan(ctx.profile, ctx.state)) return CommandResult::Check(*status);
    return CommandResult::Good();
}

CommandResult ObjectPosition(CommandContext& ctx)
{
    ++ctx.state.scanSetup.objectPositions;
    return CommandResult::Good();
}

}  // namespace

void RegisterWindowCommands(CommandTable& table)
{
    table.Register(CommandGeneration::Classic, kOpSetWindow, SetWindow);
    table.Register(CommandGeneration::Second, kOpSetWindowNew, SetWindowNew);
    table.Register(CommandGeneration::Classic, kOpScan, Scan);
    table.Register(CommandGeneration::Classic, kOpObjectPosition, ObjectPosition);
}

}  // namespace sim
