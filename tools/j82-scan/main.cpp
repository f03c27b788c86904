// j82-scan: the example client of the J82 driver library. It loads the
// driver by name, as the HAL service does, lists the scanners, opens one,
// scans a batch from the feeder into one file per image, and runs the
// scanner's maintenance: counters, calibration, firmware and buttons.
#include <cstdio>
#include <cstring>

#include "tools/j82-scan/arguments.h"
#include "tools/j82-scan/commands.h"
#include "tools/j82-scan/usage.h"

namespace {

struct Command {
    const char* name;
    int (*run)(const j82scan::Arguments&);
};

constexpr Command kCommands[] = {
    {"list", j82scan::ListCommand},
    {"info", j82scan::InfoCommand},
    {"counters", j82scan::CountersCommand},
    {"scan", j82scan::ScanCommand},
    {"calibrate", j82scan::CalibrateCommand},
    {"reset-counter", j82scan::ResetCounterCommand},
    {"update-firmware", j82scan::UpdateFirmwareCommand},
    {"watch-buttons", j82scan::WatchButtonsCommand},
};

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 2 &&
        (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "help") == 0)) {
        j82scan::PrintUsage(stdout);
        return 0;
    }
    j82scan::Arguments args;
    if (j82scan::ParseArguments(argc, argv, args)) {
        for (const Command& command : kCommands) {
            if (args.command == command.name) return command.run(args);
        }
    }
    j82scan::PrintUsage(stderr);
    return 2;
}
