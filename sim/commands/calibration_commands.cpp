// Calibration. READ of AVDT_CALIBRATION (0x60): the calibration-format
// record, 32 bytes classic, 36 in the second generation (a 4-byte header,
// then the record). Second generation: SEND of 0x60 with 0, 0, 0, 8 and four
// zero bytes starts a calibration; READ of 0x6D (8 bytes) polls its progress
// (byte 4: 0 finished); READ of 0x6F (8 bytes) tells the number of steps as
// four hex digits in bytes 4-7.
#include "sim/commands/command_groups.h"
#include "sim/engine/big_endian.h"

namespace sim {

namespace {

constexpr std::uint16_t kCalibration = 0x60;
constexpr std::uint16_t kCalibrationStatus = 0x6D;
constexpr std::uint16_t kCalibrationSteps = 0x6F;
constexpr std::size_t kFormatLength = 32;
constexpr std::size_t kFormatNewHeaderLength = 4;
constexpr std::size_t kStatusLength = 8;

std::vector<std::uint8_t> FormatRecord(const CalibrationValues& c)
{
    // Bytes not assigned below stay zero.
    std::vector<std::uint8_t> r(kFormatLength, 0);
    StoreBE16(r, 0, c.pixelPerLine);
    r[2] = c.bytesPerChannel;
    r[3] = c.lineCount;
    r[6] = r[7] = r[8] = c.gain;
    // The 16-bit fields sit at odd offsets, three in a row for each value: 9 to 14 for the shading
    // target, 15 to 20 for the dark shading.
    for (std::size_t at : {9u, 11u, 13u}) StoreBE16(r, at, c.shadingTarget);
    for (std::size_t at : {15u, 17u, 19u}) StoreBE16(r, at, c.darkShading);
    r[21] = c.gain;
    StoreBE16(r, 22, c.shadingTarget);
    StoreBE16(r, 24, c.darkShading);
    return r;
}

CommandResult ReadFormat(CommandContext& ctx, const DataTransfer& transfer)
{
    std::vector<std::uint8_t> record = FormatRecord(ctx.profile.calibration);
    if (transfer.generation == CommandGeneration::Classic) return CommandResult::In(std::move(record));
    std::vector<std::uint8_t> reply(kFormatNewHeaderLength, 0);
    // The announced length counts the header too: 4 + 32 = 36.
    reply[3] = static_cast<std::uint8_t>(kFormatNewHeaderLength + kFormatLength);
    reply.insert(reply.end(), record.begin(), record.end());
    return CommandResult::In(std::move(reply));
}

// Checks generation, length and content in that order, before any state changes. The length must
// come first because std::equal reads as many bytes of kStart as the data holds.
CommandStatus Start(CommandContext& ctx, const DataTransfer& transfer, std::span<const std::uint8_t> bytes)
{
    if (transfer.generation == CommandGeneration::Classic) return InvalidCdbFieldSense();
    if (bytes.size() != kStatusLength) return InvalidParameterListLengthSense();
    static constexpr std::array<std::uint8_t, kStatusLength> kStart{0, 0, 0, 8, 0, 0, 0, 0};
    if (!std::equal(bytes.begin(), bytes.end(), kStart.begin())) return InvalidParameterListFieldSense();
    CalibrationState& cal = ctx.state.calibration;
    // A prepared failure is used once: it is copied out before the reset destroys it, and the next
    // start goes through. The failed attempt is not counted and does not set running.
    if (cal.startFailure) {
        const SenseData failure = *cal.startFailure;
        cal.startFailure.reset();
        return failure;
    }
    ++cal.starts;
    cal.running = true;
    // A script already queued is kept; only an empty one is filled from the profile. With
    // runningPolls of 3, three polls are queued, and if none ends the run, the fourth read finds
    // the queue empty and reports 0.
    if (cal.script.empty()) cal.script.assign(ctx.profile.calibration.runningPolls, CalibrationPoll{});
    return std::nullopt;
}

std::vector<std::uint8_t> StatusReply(std::uint8_t progress)
{
    std::vector<std::uint8_t> r(kStatusLength, 0);
    r[3] = kStatusLength;
    r[4] = progress;
    return r;
}

// Each accepted poll takes one entry from the script that Start left. A failure or a progress of 0
// ends the run and drops the remaining entries, so the next start begins with an empty script
// unless one is set meanwhile.
CommandResult ReadStatus(CommandContext& ctx, const DataTransfer& transfer)
{
    if (transfer.generation == CommandGeneration::Classic)
        return CommandResult::InThenCheck({}, InvalidCdbFieldSense());
    CalibrationState& cal = ctx.state.calibration;
    ++cal.polls;
    // Polling with no calibration running is no error: it reports finished and leaves the script
    // untouched.
    if (!cal.running) return CommandResult::In(StatusReply(0));
    CalibrationPoll poll;
    // Set explicitly so that an exhausted script means finished, whatever a default poll holds.
    poll.progress = 0;
    if (!cal.script.empty()) {
        poll = cal.script.front();
        cal.script.pop_front();
    }
    if (poll.failure) {
        cal.running = false;
        cal.script.clear();
        return CommandResult::InThenCheck({}, *poll.failure);
    }
    if (poll.progress == 0) {
        cal.running = false;
        cal.script.clear();
    }
    return CommandResult::In(StatusReply(poll.progress));
}

CommandResult ReadSteps(CommandContext& ctx, const DataTransfer& transfer)
{
    if (transfer.generation == CommandGeneration::Classic)
        return CommandResult::InThenCheck({}, InvalidCdbFieldSense());
    const std::uint16_t steps = ctx.profile.calibration.steps;
    std::vector<std::uint8_t> r(kStatusLength, 0);
    r[3] = kStatusLength;
    // Highest digit first, each as a value from 0 to 15 and not as a character: 300 is 0x012C and
    // gives 0, 1, 2, 12.
    for (std::size_t i = 0; i < 4; ++i) r[4 + i] = static_cast<std::uint8_t>((steps >> (12 - 4 * i)) & 0x0F);
    return CommandResult::In(std::move(r));
}

}  // namespace

void RegisterCalibrationCommands(CommandTable& table)
{
    // The READ and SEND commands find these handlers by data type and cut a reply to the length
    // asked for, so the handlers build theirs in full.
    DataTypeTable& types = table.DataTypes();
    types.RegisterRead(kCalibration, ReadFormat);
    types.RegisterSend(kCalibration, Start);
    types.RegisterRead(kCalibrationStatus, ReadStatus);
    types.RegisterRead(kCalibrationSteps, ReadSteps);
}

}  // namespace sim
