// The LCD (second generation, only on an engine with one). SEND of 0xF0:
// display frames: 0, 0, 2, the payload length (32-bit), the first frame
// number (16-bit), the frame count N, then N frames of 1086 bytes. READ of
// 0xE0: the 20-byte string information header (16-bit 0, the 32-bit value at
// 4-7, the string count at 8-9). READ of 0xE2: all string entries behind a
// 7-byte header (16-bit 0, format 2, the total length at 3-6), each entry
// its 16-bit identifier and 258 bytes of text. SEND of 0xE2: one entry of 265
// bytes (the identifier at 0-1, 2, the length 265 at 3-4, the line at 5-6,
// the text), which replaces the entry of that identifier or is added.
#include <algorithm>

#include "sim/commands/command_groups.h"
#include "sim/engine/big_endian.h"

namespace sim {

namespace {

constexpr std::uint16_t kStringInfo = 0xE0;
constexpr std::uint16_t kStringData = 0xE2;
constexpr std::uint16_t kDisplay = 0xF0;
constexpr std::size_t kFrameLength = 1086;
constexpr std::size_t kDisplayHeaderLength = 10;
constexpr std::size_t kStringInfoLength = 20;
constexpr std::size_t kStringsHeaderLength = 7;
constexpr std::size_t kEntryLength = 2 + kLCDStringTextLength;
constexpr std::size_t kStringRecordLength = 265;
constexpr std::size_t kStringRecordTextOffset = 7;

std::vector<LCDStringEntry> StringsOf(const LCDState& lcd, const ModelProfile& profile)
{
    if (lcd.strings) return *lcd.strings;
    std::vector<LCDStringEntry> entries;
    for (std::size_t i = 0; i < profile.lcdStrings.size(); ++i) {
        LCDStringEntry e;
        e.id = static_cast<std::uint16_t>(i + 1);
        const std::string& text = profile.lcdStrings[i];
        std::copy_n(text.begin(), std::min(text.size(), e.text.size()), e.text.begin());
        entries.push_back(e);
    }
    return entries;
}

CommandStatus SendDisplay(CommandContext& ctx, const DataTransfer&, std::span<const std::uint8_t> bytes)
{
    if (!ctx.profile.lcd) return InvalidCdbFieldSense();
    if (bytes.size() < kDisplayHeaderLength) return InvalidParameterListLengthSense();
    const std::size_t frames = bytes[9];
    if (bytes[0] != 0 || bytes[1] != 0 || bytes[2] != 2 || LoadBE32(bytes, 3) != bytes.size() ||
        bytes.size() != kDisplayHeaderLength + frames * kFrameLength) {
        return InvalidParameterListFieldSense();
    }
    LCDState& lcd = ctx.state.lcd;
    lcd.firstFrame = LoadBE16(bytes, 7);
    lcd.frames.clear();
    for (std::size_t i = 0; i < frames; ++i) {
        const auto frame = bytes.subspan(kDisplayHeaderLength + i * kFrameLength, kFrameLength);
        lcd.frames.emplace_back(frame.begin(), frame.end());
    }
    ++lcd.displaySends;
    return std::nullopt;
}

CommandResult ReadStringInfo(CommandContext& ctx, const DataTransfer&)
{
    if (!ctx.profile.lcd) return CommandResult::InThenCheck({}, InvalidCdbFieldSense());
    std::vector<std::uint8_t> r(kStringInfoLength, 0);
    StoreBE32(r, 4, ctx.profile.lcdStringInfoValue);
    StoreBE16(r, 8, static_cast<std::uint16_t>(StringsOf(ctx.state.lcd, ctx.profile).size()));
    return CommandResult::In(std::move(r));
}

CommandResult ReadStrings(CommandContext& ctx, const DataTransfer&)
{
    if (!ctx.profile.lcd) return CommandResult::InThenCheck({}, InvalidCdbFieldSense());
    const std::vector<LCDStringEntry> entries = StringsOf(ctx.state.lcd, ctx.profile);
    std::vector<std::uint8_t> r(kStringsHeaderLength + entries.size() * kEntryLength, 0);
    r[2] = 2;
    StoreBE32(r, 3, static_cast<std::uint32_t>(r.size()));
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::size_t at = kStringsHeaderLength + i * kEntryLength;
        StoreBE16(r, at, entries[i].id);
        std::copy(entries[i].text.begin(), entries[i].text.end(), r.begin() + static_cast<std::ptrdiff_t>(at + 2));
    }
    return CommandResult::In(std::move(r));
}

CommandStatus SendString(CommandContext& ctx, const DataTransfer&, std::span<const std::uint8_t> bytes)
{
    if (!ctx.profile.lcd) return InvalidCdbFieldSense();
    if (bytes.size() != kStringRecordLength) return InvalidParameterListLengthSense();
    if (bytes[2] != 2 || LoadBE16(bytes, 3) != kStringRecordLength) return InvalidParameterListFieldSense();
    LCDStringEntry entry;
    entry.id = LoadBE16(bytes, 0);
    entry.line = LoadBE16(bytes, 5);
    std::copy(bytes.begin() + kStringRecordTextOffset, bytes.end(), entry.text.begin());
    std::vector<LCDStringEntry> entries = StringsOf(ctx.state.lcd, ctx.profile);
    const auto same =
        std::find_if(entries.begin(), entries.end(), [&](const LCDStringEntry& e) { return e.id == entry.id; });
    if (same != entries.end()) *same = entry;
    else entries.push_back(entry);
    ctx.state.lcd.strings = std::move(entries);
    return std::nullopt;
}

}  // namespace

void RegisterLCDCommands(CommandTable& table)
{
    DataTypeTable& types = table.DataTypes();
    types.RegisterSend(kDisplay, SendDisplay);
    types.RegisterRead(kStringInfo, ReadStringInfo);
    types.RegisterRead(kStringData, ReadStrings);
    types.RegisterSend(kStringData, SendString);
}

}  // namespace sim
