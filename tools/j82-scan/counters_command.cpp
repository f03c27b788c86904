// counters: the scanner's usage counters, one "name value" a line.
#include <cstdio>

#include "driver/api/lld_control_codes.h"
#include "tools/j82-scan/commands.h"
#include "tools/j82-scan/connection.h"
#include "tools/j82-scan/scanner_counters.h"

namespace j82scan {

// Sends a single information request on the opened handle, without taking the lock, and leaves it
// to CountersOf to pick the counters from the answer.
int CountersCommand(const Arguments& args)
{
    std::string error;
    if (!TakesOnly(args, {"device"}, error)) return RefuseArguments(args, error);
    Connection c;
    if (!Connect(args, c, error, true)) return Fail(error);
    const auto info = c.driver.Request(c.handle, PYRLLD_CC_INFO);
    if (!info.ok) return Fail("the scanner information failed: " + info.error);
    const auto counters = CountersOf(info.xmlOut);
    // An empty result is a failure, so exit code 0 means at least one line was printed.
    if (counters.empty()) return Fail("the scanner information shows no counters");
    // Names are padded to 22 columns; a longer one is printed whole.
    for (const auto& [name, value] : counters) std::printf("%-22s %s\n", name.c_str(), value.c_str());
    return 0;
}

}  // namespace j82scan
