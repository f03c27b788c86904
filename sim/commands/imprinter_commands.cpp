// The post-imprinter (second generation, only on an engine with one). READs:
// the inquiry (0x200) and information (0x201) records of 71 bytes, the
// non-volatile record (0x20B, 521 bytes), the ink left (0x20F: 0, 0, 1, 0, 0,
// 0, 9 and the two ink bytes). SENDs, each with format byte 1 at 2 and its total
// length (32-bit) at 3-6: the parameters (0x202, 39 bytes), the page setting
// (0x203), the job's fonts, print-out data and date (0x204 to 0x207, kept as
// sent), and the 8-byte controls enable (0x20C: 1 on, 0 off), start (0x20D:
// 1 start, 2 stop) and head cleaning (0x211: 1).
#include "sim/commands/command_groups.h"
#include "sim/engine/big_endian.h"

namespace sim {

namespace {

constexpr std::uint16_t kInquiry = 0x200;
constexpr std::uint16_t kInfo = 0x201;
constexpr std::uint16_t kParameter = 0x202;
constexpr std::uint16_t kPageSetting = 0x203;
constexpr std::uint16_t kFirstJobData = 0x204;
constexpr std::uint16_t kLastJobData = 0x207;
constexpr std::uint16_t kNVMData = 0x20B;
constexpr std::uint16_t kEnable = 0x20C;
constexpr std::uint16_t kStart = 0x20D;
constexpr std::uint16_t kInkRemaining = 0x20F;
constexpr std::uint16_t kClean = 0x211;
constexpr std::size_t kRecordLength = 71;
constexpr std::size_t kNVMLength = 521;
constexpr std::size_t kInkLength = 9;
constexpr std::size_t kParameterLength = 39;
constexpr std::size_t kControlLength = 8;
constexpr std::size_t kHeaderLength = 7;

// Format 1 and the payload's own length (bytes 0-1 are the sender's: zero,
// or the parameter record's first two bytes).
bool HeaderHolds(std::span<const std::uint8_t> bytes)
{
    return bytes.size() >= kHeaderLength && bytes[2] == 1 && LoadBE32(bytes, 3) == bytes.size();
}

ReadHandler Record(std::size_t length, std::size_t at, std::uint32_t ImprinterValues::*value)
{
    return [length, at, value](CommandContext& ctx, const DataTransfer&) {
        if (!ctx.profile.imprinter) return CommandResult::InThenCheck({}, InvalidCdbFieldSense());
        std::vector<std::uint8_t> r(length, 0);
        r[2] = 1;
        StoreBE32(r, at, ctx.profile.imprinterValues.*value);
        return CommandResult::In(std::move(r));
    };
}

CommandResult ReadInk(CommandContext& ctx, const DataTransfer&)
{
    if (!ctx.profile.imprinter) return CommandResult::InThenCheck({}, InvalidCdbFieldSense());
    const auto ink = ctx.state.imprinter.ink.value_or(ctx.profile.imprinterValues.ink);
    return CommandResult::In({0, 0, 1, 0, 0, 0, static_cast<std::uint8_t>(kInkLength), ink[0], ink[1]});
}

// A SEND of the imprinter, checked for its presence and its header.
SendHandler Checked(
    std::function<CommandStatus(ImprinterState&, const DataTransfer&, std::span<const std::uint8_t>)> take)
{
    return [take](CommandContext& ctx, const DataTransfer& transfer,
                  std::span<const std::uint8_t> bytes) -> CommandStatus {
        if (!ctx.profile.imprinter) return InvalidCdbFieldSense();
        if (!HeaderHolds(bytes)) return InvalidParameterListFieldSense();
        return take(ctx.state.imprinter, transfer, bytes);
    };
}

CommandStatus TakeParameter(ImprinterState& s, const DataTransfer&, std::span<const std::uint8_t> bytes)
{
    if (bytes.size() != kParameterLength) return InvalidParameterListLengthSense();
    s.parameter = std::vector<std::uint8_t>(bytes.begin(), bytes.end());
    return std::nullopt;
}

CommandStatus TakePageSetting(ImprinterState& s, const DataTransfer&, std::span<const std::uint8_t> bytes)
{
    s.pageSetting = std::vector<std::uint8_t>(bytes.begin(), bytes.end());
    return std::nullopt;
}

CommandStatus TakeJobData(ImprinterState& s, const DataTransfer& transfer, std::span<const std::uint8_t> bytes)
{
    s.jobData[transfer.dataType] = std::vector<std::uint8_t>(bytes.begin(), bytes.end());
    return std::nullopt;
}

CommandStatus TakeControl(ImprinterState& s, const DataTransfer& transfer, std::span<const std::uint8_t> bytes)
{
    if (bytes.size() != kControlLength) return InvalidParameterListLengthSense();
    const std::uint8_t value = bytes[7];
    switch (transfer.dataType) {
    case kEnable:
        if (value > 1) return InvalidParameterListFieldSense();
        s.enabled = value == 1;
        if (!s.enabled) s.printing = false;
        return std::nullopt;
    case kStart:
        if (value != 1 && value != 2) return InvalidParameterListFieldSense();
        s.printing = value == 1;
        return std::nullopt;
    case kClean:
        if (value != 1) return InvalidParameterListFieldSense();
        ++s.cleanings;
        return std::nullopt;
    default: return InvalidCdbFieldSense();
    }
}

}  // namespace

void RegisterImprinterCommands(CommandTable& table)
{
    DataTypeTable& types = table.DataTypes();
    types.RegisterRead(kInquiry, Record(kRecordLength, 14, &ImprinterValues::inquiryValue));
    types.RegisterRead(kInfo, Record(kRecordLength, 3, &ImprinterValues::printedCount));
    types.RegisterRead(kNVMData, Record(kNVMLength, 17, &ImprinterValues::nvmCount));
    types.RegisterRead(kInkRemaining, ReadInk);
    types.RegisterSend(kParameter, Checked(TakeParameter));
    types.RegisterSend(kPageSetting, Checked(TakePageSetting));
    for (std::uint16_t type = kFirstJobData; type <= kLastJobData; ++type)
        types.RegisterSend(type, Checked(TakeJobData));
    for (std::uint16_t type : {kEnable, kStart, kClean}) types.RegisterSend(type, Checked(TakeControl));
}

}  // namespace sim
