/*
 * Turns the engine's command log into lines of text, so that a test can compare a sequence of
 * commands as plain strings. CommandsOf comes first: it joins each command with its data-out
 * bytes, which Describe needs because some parameters travel in the payload and not in the
 * command. Describe picks the words by opcode, and for transfers adds the name of the data type
 * and a parameter. Before and AfterLast then cut the lines by exact comparison, so a change of
 * wording here also changes what the tests must expect.
 */
#include "tests/scan_pipeline/command_sequence.h"

#include <algorithm>
#include <cstdio>
#include <map>

#include "driver/device/engine_opcodes.h"

namespace pipelinetest {

namespace {

const std::map<int, std::string>& DataTypeNames()
{
    static const std::map<int, std::string> names = {
        {AVDT_IMAGE_DATA, "image data"},
        {AVDT_CALIBRATION, "calibration format"},
        {AVDT_GAMMA_TABLE, "gamma table"},
        {AVDT_COLOR_MATRIX, "colour matrix"},
        {AVDT_JPEG_QUANTIZATION, "JPEG tables"},
        {AVDT_ULTRASONIC_SENSOR, "ultrasonic sensors"},
        {AVDT_TRUNC_LEN_A, "truncation length A"},
        {AVDT_TRUNC_LEN_B, "truncation length B"},
        {AVDT_IMAGE_PROCESSING, "image processing"},
        {AVDT_BACKGROUND_RASTER, "background raster"},
        {AVDT_LAMP, "lamp"},
        {AVDT_DUPLEX_TRANSFER_MODE, "duplex transfer mode"},
        {AVDT_RESET_DFD_SELECTION, "reset DFD selection"},
        {AVDT_IMPR_PARAMETER, "imprinter parameter"},
        {AVDT_IMPR_PAGE_SETTING, "imprinter page setting"},
        {AVDT_IMPR_SEPARATE_FONT, "imprinter separator font"},
        {AVDT_IMPR_DIGIT_FONT, "imprinter digit font"},
        {AVDT_IMPR_PRINT_OUT_DATA, "imprinter print-out data"},
        {AVDT_IMPR_DATE_TIME, "imprinter date and time"},
        {AVDT_IMPR_ENABLE, "imprinter enable"},
        {AVDT_IMPR_START, "imprinter start"},
        {AVDT_IMPR_CLEAN, "imprinter cleaning"},
    };
    return names;
}

// Reads past the end give 0, so a short command or a payload the log has cut can still be
// described; a missing byte then looks like a real zero.
std::uint8_t ByteAt(const std::vector<std::uint8_t>& bytes, std::size_t at)
{
    return at < bytes.size() ? bytes[at] : 0;
}

std::string Hex(int value)
{
    char text[16];
    // Two digits are the minimum, not a limit: 5 gives 0x05 and 0x1234 stays whole.
    std::snprintf(text, sizeof text, "0x%02X", value);
    return text;
}

// What tells two transfers of one data type apart.
std::string TransferParameter(int type, const LoggedCommand& c)
{
    switch (type) {
    case AVDT_GAMMA_TABLE:
        // The second generation's header carries the channel at bytes 5-6.
        if (c.command.opcode == AVOP_SEND_NEW)
            return " " + std::to_string(ByteAt(c.dataOut, 5) << 8 | ByteAt(c.dataOut, 6));
        // Here the channel is in the command itself, high byte first: 00 and 02 give " 2". The
        // leading space lets Describe append the result directly.
        return " " + std::to_string(ByteAt(c.command.bytes, 4) << 8 | ByteAt(c.command.bytes, 5));
    case AVDT_IMPR_ENABLE:
    // Byte 7 is the first one after the seven-byte payload header.
    case AVDT_IMPR_START: return " " + std::to_string(ByteAt(c.dataOut, 7));
    default: return "";
    }
}

}  // namespace

std::vector<LoggedCommand> CommandsOf(const std::vector<sim::LogEntry>& entries)
{
    std::vector<LoggedCommand> commands;
    for (const sim::LogEntry& e : entries) {
        if (e.phase == sim::LogPhase::Command) {
            commands.push_back(LoggedCommand{e, {}});
        } else if (e.phase == sim::LogPhase::DataOut && !commands.empty()) {
            // A payload logged in several pieces is appended in order. Data before the first
            // command is dropped, since there is no command to own it.
            auto& out = commands.back().dataOut;
            out.insert(out.end(), e.bytes.begin(), e.bytes.end());
        }
    }
    return commands;
}

int DataTypeOf(const LoggedCommand& c)
{
    const auto& b = c.command.bytes;
    switch (c.command.opcode) {
    case AVOP_READ:
    case AVOP_SEND: return ByteAt(b, 2);
    case AVOP_READ_NEW:
    // The newer commands have a two-byte type, high byte first: 01 and 02 give 0x0102. No type can
    // equal the -1 below.
    case AVOP_SEND_NEW: return ByteAt(b, 3) << 8 | ByteAt(b, 4);
    default: return -1;
    }
}

std::string Describe(const LoggedCommand& c)
{
    const auto& b = c.command.bytes;
    switch (c.command.opcode) {
    case AVOP_TEST_UNIT_READY: return "TEST UNIT READY";
    case AVOP_REQUEST_SENSE: return "REQUEST SENSE";
    case AVOP_REQUEST_SENSE_NEW:
        // Byte 11 marks a sense asked for by a readiness or media check.
        return ByteAt(b, 11) == 1 ? "REQUEST SENSE automatic" : "REQUEST SENSE";
    case AVOP_MEDIA_CHECK: return "MEDIA CHECK";
    case AVOP_GET_STATUS_NEW:
        return ByteAt(b, 9) == 0   ? "GET STATUS media"
               : ByteAt(b, 9) == 3 ? "GET STATUS DFD button"
                                   : "GET STATUS " + Hex(ByteAt(b, 9));
    case AVOP_RESERVE_UNIT: return "RESERVE UNIT " + std::to_string(ByteAt(b, 5));
    case AVOP_RELEASE_UNIT: return "RELEASE UNIT " + std::to_string(ByteAt(b, 5));
    // The unit sits at another byte than in the older command, but the text is the same, so
    // expected sequences hold for both generations.
    case AVOP_RESERVE_UNIT_NEW: return "RESERVE UNIT " + std::to_string(ByteAt(b, 11));
    case AVOP_RELEASE_UNIT_NEW: return "RELEASE UNIT " + std::to_string(ByteAt(b, 11));
    case AVOP_RESET_FW_NEW: return "RESET FIRMWARE";
    case AVOP_SET_WINDOW:
    case AVOP_SET_WINDOW_NEW: return "SET WINDOW";
    case AVOP_SCAN: return "SCAN";
    case AVOP_READ:
    case AVOP_READ_NEW:
    case AVOP_SEND:
    case AVOP_SEND_NEW: {
        const bool read = c.command.opcode == AVOP_READ || c.command.opcode == AVOP_READ_NEW;
        const int type = DataTypeOf(c);
        const auto name = DataTypeNames().find(type);
        // A type without a name appears as its hex value.
        return std::string(read ? "READ " : "SEND ") + (name != DataTypeNames().end() ? name->second : Hex(type)) +
               TransferParameter(type, c);
    }
    default: return "opcode " + Hex(c.command.opcode);
    }
}

std::vector<std::string> Describe(const std::vector<LoggedCommand>& commands)
{
    std::vector<std::string> lines;
    for (const auto& c : commands) lines.push_back(Describe(c));
    return lines;
}

std::vector<std::string> Before(const std::vector<std::string>& lines, const std::string& line)
{
    return {lines.begin(), std::find(lines.begin(), lines.end(), line)};
}

std::vector<std::string> AfterLast(const std::vector<std::string>& lines, const std::string& line)
{
    const auto last = std::find(lines.rbegin(), lines.rend(), line);
    // The base of a reverse iterator is one place after the element found: for A, B, A, C and the
    // line A it points at C. Without a match it is the beginning.
    return {last.base(), lines.end()};
}

std::string Joined(const std::vector<std::string>& lines)
{
    std::string text;
    for (const auto& line : lines) text += "  " + line + "\n";
    return text;
}

}  // namespace pipelinetest
