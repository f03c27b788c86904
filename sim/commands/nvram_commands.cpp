// The NVRAM block: READ of AVDT_READ_NVRAM (0x69) and SEND of
// AVDT_SEND_NVRAM (0x85) in both generations. The classic SEND carries the
// 167-byte block with qualifier 0x12; the second generation's carries it
// behind its 7-byte header. A SEND of another length or header is refused
// and leaves the block as it was.
#include <algorithm>

#include "sim/commands/command_groups.h"
#include "sim/commands/nvram_image.h"
#include "sim/engine/big_endian.h"

namespace sim {

namespace {

constexpr std::uint16_t kReadNVRAM = 0x69;
constexpr std::uint16_t kSendNVRAM = 0x85;

CommandResult ReadNVRAM(CommandContext& ctx, const DataTransfer& transfer)
{
    return CommandResult::In(NVRAMReadReply(transfer.generation, CurrentNVRAM(ctx.state, ctx.profile), ctx.profile));
}

CommandStatus SendNVRAM(CommandContext& ctx, const DataTransfer& transfer, std::span<const std::uint8_t> bytes)
{
    std::span<const std::uint8_t> block;
    if (transfer.generation == CommandGeneration::Classic) {
        if (transfer.qualifier != kNVRAMQualifier) return InvalidCdbFieldSense();
        if (bytes.size() != kNVRAMBlockSize) return InvalidParameterListLengthSense();
        block = bytes;
    } else {
        if (bytes.size() != kNVRAMSendNewLength) return InvalidParameterListLengthSense();
        if (bytes[2] != 2 || LoadBE16(bytes, 3) != kNVRAMSendNewLength || LoadBE16(bytes, 5) != kNVRAMQualifier) {
            return InvalidParameterListFieldSense();
        }
        block = bytes.subspan(kNVRAMSendNewHeaderLength);
    }
    NVRAMBlock& stored = WritableNVRAM(ctx.state, ctx.profile);
    std::copy(block.begin(), block.end(), stored.begin());
    return std::nullopt;
}

}  // namespace

void RegisterNVRAMCommands(CommandTable& table)
{
    table.DataTypes().RegisterRead(kReadNVRAM, ReadNVRAM);
    table.DataTypes().RegisterSend(kSendNVRAM, SendNVRAM);
}

}  // namespace sim
