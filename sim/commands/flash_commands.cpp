// The firmware flash transfer: SEND of AVDT_FLASH_RAM (0x86). Classic: the
// data as it is, qualifier 2. Second generation: 0, 0, 2, the data length
// (32-bit), 0, 2, then the data. The engine appends the data to the image it
// captures; a header that does not match its transfer, or an image beyond the
// profile's capacity, is refused.
#include <algorithm>

#include "sim/commands/command_groups.h"
#include "sim/engine/big_endian.h"

namespace sim {

namespace {

constexpr std::uint16_t kFlashRAM = 0x86;
constexpr std::uint16_t kClassicQualifier = 2;
constexpr std::size_t kNewHeaderLength = 9;

CommandStatus SendFlash(CommandContext& ctx, const DataTransfer& transfer, std::span<const std::uint8_t> bytes)
{
    std::span<const std::uint8_t> data = bytes;
    if (transfer.generation == CommandGeneration::Classic) {
        if (transfer.qualifier != kClassicQualifier) return InvalidCdbFieldSense();
    } else {
        if (bytes.size() < kNewHeaderLength) return InvalidParameterListLengthSense();
        if (bytes[0] != 0 || bytes[1] != 0 || bytes[2] != 2 || bytes[7] != 0 || bytes[8] != 2 ||
            LoadBE32(bytes, 3) != bytes.size() - kNewHeaderLength) {
            return InvalidParameterListFieldSense();
        }
        data = bytes.subspan(kNewHeaderLength);
    }
    FlashState& flash = ctx.state.flash;
    if (flash.failAtSend != 0 && flash.failAtSend == flash.sends + 1 + flash.refused) {
        ++flash.refused;
        return flash.failure.value_or(InvalidParameterListFieldSense());
    }
    if (data.size() >
        ctx.profile.flashCapacity - std::min<std::size_t>(flash.image.size(), ctx.profile.flashCapacity)) {
        return InvalidParameterListLengthSense();
    }
    flash.image.insert(flash.image.end(), data.begin(), data.end());
    flash.payloads.emplace_back(data.begin(), data.end());
    ++flash.sends;
    return std::nullopt;
}

}  // namespace

void RegisterFlashCommands(CommandTable& table) { table.DataTypes().RegisterSend(kFlashRAM, SendFlash); }

}  // namespace sim
