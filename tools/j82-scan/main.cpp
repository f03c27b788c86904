// j82-scan: the example client of the J82 driver stack. It lists the
// scanners, scans a batch from the feeder into one file per image through
// the HAL (or the driver library itself), and runs the scanner's
// maintenance: counters, calibration, firmware and buttons.
#include <cstdio>

#include "tools/j82-scan/arguments.h"
#include "tools/j82-scan/commands.h"
#include "tools/j82-scan/usage.h"

int main(int argc, char** argv)
{
    const j82scan::CommandSpec* command = nullptr;
    j82scan::Arguments args;
    std::string error;
    switch (j82scan::ParseCommandLine(argc, argv, command, args, error)) {
    case j82scan::ParseOutcome::Help: j82scan::PrintUsage(stdout); return 0;
    case j82scan::ParseOutcome::CommandHelp: return j82scan::CommandHelp(*command);
    case j82scan::ParseOutcome::Run: return command->run(args);
    case j82scan::ParseOutcome::Refused: break;
    }
    return j82scan::RefuseArguments(args, error);
}
