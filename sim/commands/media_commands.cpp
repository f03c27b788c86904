// The feeder's media status, the double-feed-detection button, paper
// control and the duplex transfer mode.
//
// MEDIA CHECK (classic): byte 3 the check type, byte 4 the allocation
// length; the reply is the media status byte. GET STATUS (second
// generation): byte 9 the page, byte 10 the allocation length; page 0
// answers 5 bytes (0, 0, 1, 5, the media status), page 3 36 bytes (0, 0, 1,
// 36, the double-feed button status, zeros); another page is an invalid
// field in the command block. The media status says nothing of why the
// feeder is empty: the unit's condition or pending sense does.
//
// SEND 0xFF (12 bytes: 0, 0, 1, 12, 1, zeros) resets the double-feed button
// selection; SEND 0x99 (7 bytes: 0, 0, 2, mode, 0, 0, 0) ejects (1) or
// rewinds (2) the sheet. READ 0xB2 answers 7 bytes: 0, 0, 1, 7, the duplex
// transfer mode, the block size big-endian.
#include "sim/commands/command_groups.h"
#include "sim/commands/opcodes.h"
#include "sim/commands/scan_data_types.h"

namespace sim {

namespace {

constexpr std::uint8_t kMediaPage = 0;
constexpr std::uint8_t kDFDButtonPage = 3;
constexpr std::size_t kMediaReplySize = 5;
constexpr std::size_t kDFDButtonReplySize = 36;

std::vector<std::uint8_t> StatusReply(std::size_t size, std::uint8_t status, std::size_t allocation)
{
    std::vector<std::uint8_t> reply(size, 0);
    reply[2] = 1;
    reply[3] = static_cast<std::uint8_t>(size);
    reply[4] = status;
    if (reply.size() > allocation) reply.resize(allocation);
    return reply;
}

std::uint8_t MediaStatusOf(const EngineState& state)
{
    return state.scanSetup.mediaStatus.value_or(MediaStatusByte(state.feeder));
}

CommandResult MediaCheck(CommandContext& ctx)
{
    std::vector<std::uint8_t> reply{MediaStatusOf(ctx.state)};
    if (ctx.block.Byte(4) < reply.size()) reply.resize(ctx.block.Byte(4));
    return CommandResult::In(std::move(reply));
}

CommandResult GetStatusNew(CommandContext& ctx)
{
    const std::size_t allocation = ctx.block.Byte(10);
    switch (ctx.block.Byte(9)) {
    case kMediaPage: return CommandResult::In(StatusReply(kMediaReplySize, MediaStatusOf(ctx.state), allocation));
    case kDFDButtonPage:
        return CommandResult::In(StatusReply(kDFDButtonReplySize, ctx.state.scanSetup.dfdButtonStatus, allocation));
    default: return CommandResult::InThenCheck({}, InvalidCdbFieldSense());
    }
}

CommandStatus ResetDFDSelection(CommandContext& ctx, const DataTransfer&, std::span<const std::uint8_t> bytes)
{
    if (bytes.size() != 12 || bytes[2] != 1 || bytes[3] != 12 || bytes[4] != 1) return InvalidParameterFieldSense();
    ++ctx.state.scanSetup.dfdSelectionResets;
    return std::nullopt;
}

CommandStatus PaperControl(CommandContext& ctx, const DataTransfer&, std::span<const std::uint8_t> bytes)
{
    if (bytes.size() != 7 || bytes[2] != 2 || (bytes[3] != 1 && bytes[3] != 2)) return InvalidParameterFieldSense();
    ctx.state.scanSetup.paperControls.push_back(bytes[3]);
    return std::nullopt;
}

CommandResult DuplexTransferMode(CommandContext& ctx, const DataTransfer&)
{
    const ScanSetupState& setup = ctx.state.scanSetup;
    return CommandResult::In({0, 0, 1, 7, setup.duplexTransferMode,
                              static_cast<std::uint8_t>(setup.duplexBlockSize >> 8),
                              static_cast<std::uint8_t>(setup.duplexBlockSize)});
}

}  // namespace

void RegisterMediaCommands(CommandTable& table)
{
    table.Register(CommandGeneration::Classic, kOpMediaCheck, MediaCheck);
    table.Register(CommandGeneration::Second, kOpGetStatusNew, GetStatusNew);
    DataTypeTable& types = table.DataTypes();
    types.RegisterSend(kTypeResetDFDSelection, ResetDFDSelection);
    types.RegisterSend(kTypePaperControl, PaperControl);
    types.RegisterRead(kTypeDuplexTransferMode, DuplexTransferMode);
}

}  // namespace sim
