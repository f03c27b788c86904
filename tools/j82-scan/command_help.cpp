// A command's help; scan's ends with what the connected scanner offers.
#include <cstdio>
#include <cstring>

#include "driver/api/lld_control_codes.h"
#include "sim/system_root_check.h"
#include "tools/j82-scan/commands.h"
#include "tools/j82-scan/device_list.h"
#include "tools/j82-scan/driver_library.h"
#include "tools/j82-scan/offerings.h"
#include "tools/j82-scan/usage.h"

namespace j82scan {

namespace {

// The driver's supported settings are the same for every scanner of the
// model (what a scanner lacks is a feature, never a source, mode or
// resolution), so they are asked without opening one: the help neither
// waits for a scanner another client uses nor starts the HAL service.
std::string ScannerOffer()
{
    const char* none =
        "No scanner is connected; with one, this help lists the sources, modes and resolutions it offers.\n";
    if (!sim::SystemRootProblem().empty()) return none;
    DriverLibrary driver;
    std::string error;
    if (!driver.Load(error)) return none;
    const auto list = driver.Request(nullptr, PYRLLD_CC_GET_SCANNERS);
    if (!list.ok || DevicePathsOf(list.xmlOut).empty()) return none;
    const auto supported = driver.Request(nullptr, PYRLLD_CC_GET_SUPPORTED);
    Offerings offerings;
    if (!supported.ok || !ReadOfferings(supported.xmlOut, offerings)) return none;
    return "The scanner offers:\n" + DescribeOfferings(offerings);
}

}  // namespace

int CommandHelp(const CommandSpec& command)
{
    PrintCommandHelp(command, stdout, std::strcmp(command.name, "scan") == 0 ? ScannerOffer() : "");
    return 0;
}

}  // namespace j82scan
