// The tables sent with a window, kept in the scan's set-up.
//
// Gamma table (0x81): classic, the table itself with the channel as the
// qualifier; second generation, an 8-byte header (bytes 3-4 the payload
// length, 5-6 the channel, 7 0x10) and the table. Colour matrix (0x83):
// classic, nine big-endian coefficients; second generation, 0, 0, 2, 22 and
// the coefficients low byte first. JPEG tables (0x8B): classic 128 bytes;
// second generation 0, 0, 0x64, 132 and the 128 bytes. Truncation lengths
// (0x95 A, 0x96 B): classic, the low half big-endian and (4-byte form) the
// high half; second generation, 10 bytes with the low 16 bits at 6-7.
// Image processing (0x98): 68 bytes, 2 and 68 at bytes 2-3. Ultrasonic
// sensors (0x8E): 0, 0, 1, 7, the 16-bit value low byte first, a byte.
// A payload that does not have its form is an illegal request (invalid
// field in the parameter list) and changes nothing.
#include <algorithm>

#include "sim/commands/command_groups.h"
#include "sim/commands/scan_data_types.h"

namespace sim {

namespace {

using Bytes = std::span<const std::uint8_t>;

bool HasHeader(Bytes bytes, std::uint8_t format, std::size_t length)
{
    return bytes.size() == length && bytes[0] == 0 && bytes[1] == 0 && bytes[2] == format && bytes[3] == length;
}

CommandStatus GammaTable(CommandContext& ctx, const DataTransfer& transfer, Bytes bytes)
{
    std::uint16_t channel = transfer.qualifier;
    Bytes table = bytes;
    if (transfer.generation == CommandGeneration::Second) {
        if (bytes.size() < 8 || LoadBigEndian16(&bytes[3]) != bytes.size() || bytes[7] != 0x10) {
            return InvalidParameterFieldSense();
        }
        channel = LoadBigEndian16(&bytes[5]);
        table = bytes.subspan(8);
    }
    if (channel > 2) return InvalidParameterFieldSense();
    ctx.state.scanSetup.gammaTables[channel].assign(table.begin(), table.end());
    return std::nullopt;
}

CommandStatus ColourMatrix(CommandContext& ctx, const DataTransfer& transfer, Bytes bytes)
{
    std::array<std::uint16_t, 9> matrix{};
    if (transfer.generation == CommandGeneration::Classic) {
        if (bytes.size() != 18) return InvalidParameterFieldSense();
        for (std::size_t i = 0; i < matrix.size(); ++i) matrix[i] = LoadBigEndian16(&bytes[2 * i]);
    } else {
        if (!HasHeader(bytes, 2, 22)) return InvalidParameterFieldSense();
        for (std::size_t i = 0; i < matrix.size(); ++i) {
            matrix[i] = static_cast<std::uint16_t>(bytes[4 + 2 * i] | bytes[5 + 2 * i] << 8);
        }
    }
    ctx.state.scanSetup.colourMatrix = matrix;
    return std::nullopt;
}

CommandStatus JPEGQuantisationTables(CommandContext& ctx, const DataTransfer& transfer, Bytes bytes)
{
    Bytes tables = bytes;
    if (transfer.generation == CommandGeneration::Second) {
        if (!HasHeader(bytes, 0x64, 132)) return InvalidParameterFieldSense();
        tables = bytes.subspan(4);
    }
    if (tables.size() != 128) return InvalidParameterFieldSense();
    JPEGTables kept;
    std::copy_n(tables.begin(), 64, kept.luminance.begin());
    std::copy_n(tables.begin() + 64, 64, kept.chrominance.begin());
    ctx.state.scanSetup.jpegTables = kept;
    return std::nullopt;
}

std::optional<std::uint32_t> TruncationLength(const DataTransfer& transfer, Bytes bytes)
{
    if (transfer.generation == CommandGeneration::Second) {
        if (!HasHeader(bytes, 0x64, 10)) return std::nullopt;
        return LoadBigEndian16(&bytes[6]);
    }
    if (bytes.size() == 2) return LoadBigEndian16(&bytes[0]);
    if (bytes.size() == 4) {
        return static_cast<std::uint32_t>(LoadBigEndian16(&bytes[2])) << 16 | LoadBigEndian16(&bytes[0]);
    }
    return std::nullopt;
}

CommandStatus TruncLen(CommandContext& ctx, const DataTransfer& transfer, Bytes bytes)
{
    const auto length = TruncationLength(transfer, bytes);
    if (!length) return InvalidParameterFieldSense();
    if (transfer.dataType == kTypeTruncLenA) ctx.state.scanSetup.truncationLengthA = *length;
    else ctx.state.scanSetup.truncationLengthB = *length;
    return std::nullopt;
}

CommandStatus ImageProcessing(CommandContext& ctx, const DataTransfer&, Bytes bytes)
{
    if (bytes.size() != 68 || bytes[2] != 2 || bytes[3] != 68) return InvalidParameterFieldSense();
    ctx.state.scanSetup.imageProcessing.assign(bytes.begin(), bytes.end());
    return std::nullopt;
}

CommandStatus UltrasonicSensors(CommandContext& ctx, const DataTransfer&, Bytes bytes)
{
    if (!HasHeader(bytes, 1, 7)) return InvalidParameterFieldSense();
    ctx.state.scanSetup.ultrasonicSensors =
        UltrasonicSensorSetting{static_cast<std::uint16_t>(bytes[4] | bytes[5] << 8), bytes[6]};
    return std::nullopt;
}

}  // namespace

void RegisterScanTableCommands(CommandTable& table)
{
    DataTypeTable& types = table.DataTypes();
    types.RegisterSend(kTypeGammaTable, GammaTable);
    types.RegisterSend(kTypeColourMatrix, ColourMatrix);
    types.RegisterSend(kTypeJPEGTables, JPEGQuantisationTables);
    types.RegisterSend(kTypeTruncLenA, TruncLen);
    types.RegisterSend(kTypeTruncLenB, TruncLen);
    types.RegisterSend(kTypeImageProcessing, ImageProcessing);
    types.RegisterSend(kTypeUltrasonicSensor, UltrasonicSensors);
}

}  // namespace sim
