// The lamp and the background raster.
//
// Lamp (0xA0): the classic SEND of one byte switches it (non-zero on); a
// lamp switched on from off warms up again. The status READ answers 1 byte
// (classic) or 5 bytes (0, 0, 1, 5, the status): 1 ready, 2 warming up
// (each status read while warming counts down), 0 off, or the fault status
// a test set. The second generation has no lamp switch: its SEND is an
// invalid field in the command block.
//
// Background raster (0x9B): the raster the test set, else the requested
// length (at most kMaxBackgroundRaster bytes) of the background level.
#include <algorithm>

#include "sim/commands/command_groups.h"
#include "sim/commands/scan_data_types.h"

namespace sim {

namespace {

constexpr std::uint8_t kLampOff = 0;
constexpr std::uint8_t kLampReady = 1;
constexpr std::uint8_t kLampWarming = 2;
constexpr std::uint32_t kMaxBackgroundRaster = 4u << 20;

std::uint8_t TakeLampStatus(LampState& lamp)
{
    if (lamp.faultStatus) return *lamp.faultStatus;
    if (!lamp.on) return kLampOff;
    if (lamp.warmingReadsLeft > 0) {
        --lamp.warmingReadsLeft;
        return kLampWarming;
    }
    return kLampReady;
}

CommandResult LampStatus(CommandContext& ctx, const DataTransfer& transfer)
{
    const std::uint8_t status = TakeLampStatus(ctx.state.scanSetup.lamp);
    if (transfer.generation == CommandGeneration::Classic) return CommandResult::In({status});
    return CommandResult::In({0, 0, 1, 5, status});
}

CommandStatus LampSwitch(CommandContext& ctx, const DataTransfer& transfer, std::span<const std::uint8_t> bytes)
{
    if (transfer.generation != CommandGeneration::Classic) return InvalidCdbFieldSense();
    if (bytes.size() != 1) return InvalidParameterFieldSense();
    LampState& lamp = ctx.state.scanSetup.lamp;
    const bool on = bytes[0] != 0;
    if (on && !lamp.on) lamp.warmingReadsLeft = lamp.warmUpReads;
    lamp.on = on;
    return std::nullopt;
}

CommandResult BackgroundRaster(CommandContext& ctx, const DataTransfer& transfer)
{
    const ScanSetupState& setup = ctx.state.scanSetup;
    if (setup.backgroundRaster) return CommandResult::In(*setup.backgroundRaster);
    return CommandResult::In(
        std::vector<std::uint8_t>(std::min(transfer.length, kMaxBackgroundRaster), setup.backgroundLevel));
}

}  // namespace

void RegisterLampCommands(CommandTable& table)
{
    DataTypeTable& types = table.DataTypes();
    types.RegisterRead(kTypeLamp, LampStatus);
    types.RegisterSend(kTypeLamp, LampSwitch);
    types.RegisterRead(kTypeBackgroundRaster, BackgroundRaster);
}

}  // namespace sim
