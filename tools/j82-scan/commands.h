#pragma once

// The client's commands. Each takes the parsed command line and answers the
// program's exit code: 0 done, 1 failed, 2 a command line it cannot take.
#include "tools/j82-scan/arguments.h"

namespace j82scan {

int ListCommand(const Arguments& args);
int InfoCommand(const Arguments& args);
int CountersCommand(const Arguments& args);
int ScanCommand(const Arguments& args);
int CalibrateCommand(const Arguments& args);
int ResetCounterCommand(const Arguments& args);
int UpdateFirmwareCommand(const Arguments& args);
int WatchButtonsCommand(const Arguments& args);

// A command's own help on standard output (exit code 0); scan's adds what
// the connected scanner offers.
int CommandHelp(const CommandSpec& command);

}  // namespace j82scan
