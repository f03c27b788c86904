// The panel: READ of the button status (0xA1: 16 bytes classic, 20 in the
// second generation with a 4-byte header in front), SEND of the indicator
// number (0xA4: classic the eight bytes of a 64-bit value, qualifier 0x0A0D;
// second generation 0, 0, 2, 12, the number, seven zeros), and the input tray
// (0xD5, second generation: READ of 32 bytes, a 4-byte header and fourteen
// 16-bit values of which the last is the current height; SEND of 0, 0, 0, 6
// and the 16-bit height). An engine without buttons refuses the status READ,
// one without the tray-height ability the tray SEND.
#include <algorithm>

#include "sim/commands/command_groups.h"
#include "sim/engine/big_endian.h"

namespace sim {

namespace {

constexpr std::uint16_t kButtonStatus = 0xA1;
constexpr std::uint16_t kLEDNumber = 0xA4;
constexpr std::uint16_t kInputTray = 0xD5;
constexpr std::size_t kButtonRecordLength = 16;
constexpr std::size_t kNewPanelHeaderLength = 4;
constexpr std::uint16_t kLEDQualifier = 0x0A0D;
constexpr std::size_t kLEDLength = 8;
constexpr std::size_t kLEDNewLength = 12;
constexpr std::size_t kTrayReplyLength = 32;
constexpr std::size_t kTrayHeightLength = 6;

CommandResult ReadButtons(CommandContext& ctx, const DataTransfer& transfer)
{
    if (ctx.profile.buttonCount == 0) return CommandResult::InThenCheck({}, InvalidCdbFieldSense());
    const PanelState& panel = ctx.state.panel;
    std::vector<std::uint8_t> record(kButtonRecordLength, 0);
    record[0] = panel.buttonStatus;
    std::copy(panel.buttonIndex.begin(), panel.buttonIndex.end(), record.begin() + 1);
    record[6] = panel.functionNumber;
    if (transfer.generation == CommandGeneration::Classic) return CommandResult::In(std::move(record));
    std::vector<std::uint8_t> reply(kNewPanelHeaderLength, 0);
    reply[3] = static_cast<std::uint8_t>(kNewPanelHeaderLength + kButtonRecordLength);
    reply.insert(reply.end(), record.begin(), record.end());
    return CommandResult::In(std::move(reply));
}

CommandStatus SendLED(CommandContext& ctx, const DataTransfer& transfer, std::span<const std::uint8_t> bytes)
{
    PanelState& panel = ctx.state.panel;
    if (transfer.generation == CommandGeneration::Classic) {
        if (transfer.qualifier != kLEDQualifier) return InvalidCdbFieldSense();
        if (bytes.size() != kLEDLength) return InvalidParameterListLengthSense();
        std::array<std::uint8_t, kLEDLength> value{};
        std::copy(bytes.begin(), bytes.end(), value.begin());
        panel.ledValue = value;
        return std::nullopt;
    }
    if (bytes.size() != kLEDNewLength) return InvalidParameterListLengthSense();
    if (bytes[0] != 0 || bytes[1] != 0 || bytes[2] != 2 || bytes[3] != kLEDNewLength) {
        return InvalidParameterListFieldSense();
    }
    panel.ledNumber = bytes[4];
    return std::nullopt;
}

CommandResult ReadTray(CommandContext& ctx, const DataTransfer& transfer)
{
    if (transfer.generation == CommandGeneration::Classic)
        return CommandResult::InThenCheck({}, InvalidCdbFieldSense());
    std::vector<std::uint8_t> reply(kTrayReplyLength, 0);
    reply[3] = static_cast<std::uint8_t>(kTrayReplyLength);
    for (std::size_t i = 0; i < ctx.profile.trayAbilities.size(); ++i) {
        StoreBE16(reply, kNewPanelHeaderLength + 2 * i, ctx.profile.trayAbilities[i]);
    }
    StoreBE16(reply, kTrayReplyLength - 2, ctx.state.panel.trayHeight.value_or(ctx.profile.trayHeight0));
    return CommandResult::In(std::move(reply));
}

CommandStatus SendTray(CommandContext& ctx, const DataTransfer& transfer, std::span<const std::uint8_t> bytes)
{
    if (transfer.generation == CommandGeneration::Classic || !ctx.profile.trayHeight) return InvalidCdbFieldSense();
    if (bytes.size() != kTrayHeightLength) return InvalidParameterListLengthSense();
    if (bytes[0] != 0 || bytes[1] != 0 || bytes[2] != 0 || bytes[3] != kTrayHeightLength) {
        return InvalidParameterListFieldSense();
    }
    ctx.state.panel.trayHeight = LoadBE16(bytes, 4);
    return std::nullopt;
}

}  // namespace

void RegisterPanelCommands(CommandTable& table)
{
    DataTypeTable& types = table.DataTypes();
    types.RegisterRead(kButtonStatus, ReadButtons);
    types.RegisterSend(kLEDNumber, SendLED);
    types.RegisterRead(kInputTray, ReadTray);
    types.RegisterSend(kInputTray, SendTray);
}

}  // namespace sim
