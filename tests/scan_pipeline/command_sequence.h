#pragma once

// The engine's command log as a readable sequence: one line per command,
// the command's name, READ and SEND with the name of their data type, and
// the parameters that tell two commands of one kind apart (unit, status
// page, gamma channel, imprinter control value).
#include <cstdint>
#include <string>
#include <vector>

#include "sim/engine/command_log.h"

namespace pipelinetest {

struct LoggedCommand {
    sim::LogEntry command;
    std::vector<std::uint8_t> dataOut;  // what the engine took with it (cut as the log cuts it)
};

// The commands of the entries in order, each with its data-out bytes.
std::vector<LoggedCommand> CommandsOf(const std::vector<sim::LogEntry>& entries);

// The data type of a READ or SEND of either generation; -1 for other commands.
int DataTypeOf(const LoggedCommand& command);

// "SET WINDOW", "RESERVE UNIT 2", "GET STATUS media", "READ lamp",
// "SEND gamma table 1", "SEND imprinter start 1", ...
std::string Describe(const LoggedCommand& command);
std::vector<std::string> Describe(const std::vector<LoggedCommand>& commands);

// The lines before the first one equal to `line` (all when there is none).
std::vector<std::string> Before(const std::vector<std::string>& lines, const std::string& line);
// The lines after the last one equal to `line` (all when there is none).
std::vector<std::string> AfterLast(const std::vector<std::string>& lines, const std::string& line);

// One line per entry, for a failure message that shows both sequences.
std::string Joined(const std::vector<std::string>& lines);

inline const std::string kImageRead = "READ image data";

}  // namespace pipelinetest
