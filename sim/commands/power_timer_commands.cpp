// The power timers: SEND of the sleep time and the power-off time (classic
// 0xA2 and 0xA9: the 16-bit minutes, qualifier 0) and of the sleep, power-off
// and ERP time (second generation 0x105, 0x106, 0x10F: 0, 0, 0, 6, then the
// 16-bit minutes). The engine keeps each in its NVRAM block (sleep at byte
// 70, power-off at 122, ERP at 148). An engine without the power-off or ERP
// timer refuses its SEND.
#include "sim/commands/command_groups.h"
#include "sim/commands/nvram_image.h"
#include "sim/engine/big_endian.h"

namespace sim {

namespace {

constexpr std::uint16_t kPowerSavingTime = 0xA2;
constexpr std::uint16_t kPowerOffTime = 0xA9;
constexpr std::uint16_t kPowerSavingTimeNew = 0x105;
constexpr std::uint16_t kPowerOffTimeNew = 0x106;
constexpr std::uint16_t kERPTimeNew = 0x10F;
constexpr std::size_t kClassicTimerLength = 2;
constexpr std::size_t kNewTimerLength = 6;

enum class Timer : std::uint8_t { Sleep, PowerOff, ERP };

bool Present(const ModelProfile& profile, Timer timer)
{
    switch (timer) {
    case Timer::Sleep: return true;
    case Timer::PowerOff: return profile.powerOffTimer;
    case Timer::ERP: return profile.erpTimer;
    }
    return false;
}

std::size_t OffsetOf(Timer timer)
{
    switch (timer) {
    case Timer::Sleep: return nvram_offset::kPowerSavingTime;
    case Timer::PowerOff: return nvram_offset::kPowerOffTime;
    case Timer::ERP: return nvram_offset::kERPTime;
    }
    return nvram_offset::kPowerSavingTime;
}

SendHandler TimerSend(Timer timer)
{
    return [timer](CommandContext& ctx, const DataTransfer& transfer,
                   std::span<const std::uint8_t> bytes) -> CommandStatus {
        if (!Present(ctx.profile, timer)) return InvalidCdbFieldSense();
        std::uint16_t minutes = 0;
        if (transfer.generation == CommandGeneration::Classic) {
            if (transfer.qualifier != 0) return InvalidCdbFieldSense();
            if (bytes.size() != kClassicTimerLength) return InvalidParameterListLengthSense();
            minutes = LoadBE16(bytes, 0);
        } else {
            if (bytes.size() != kNewTimerLength) return InvalidParameterListLengthSense();
            if (bytes[0] != 0 || bytes[1] != 0 || bytes[2] != 0 || bytes[3] != kNewTimerLength) {
                return InvalidParameterListFieldSense();
            }
            minutes = LoadBE16(bytes, 4);
        }
        StoreBE16(WritableNVRAM(ctx.state, ctx.profile), OffsetOf(timer), minutes);
        return std::nullopt;
    };
}

}  // namespace

void RegisterPowerTimerCommands(CommandTable& table)
{
    DataTypeTable& types = table.DataTypes();
    types.RegisterSend(kPowerSavingTime, TimerSend(Timer::Sleep));
    types.RegisterSend(kPowerOffTime, TimerSend(Timer::PowerOff));
    types.RegisterSend(kPowerSavingTimeNew, TimerSend(Timer::Sleep));
    types.RegisterSend(kPowerOffTimeNew, TimerSend(Timer::PowerOff));
    types.RegisterSend(kERPTimeNew, TimerSend(Timer::ERP));
}

}  // namespace sim
