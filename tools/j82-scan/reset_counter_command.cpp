// reset-counter: sets one usage counter, named as the counters command
// shows it, back to 0. The scanner is locked for the write.
#include <cstdio>

#include "driver/api/lld_control_codes.h"
#include "platform/base/wide_string.h"
#include "tools/j82-scan/commands.h"
#include "tools/j82-scan/connection.h"
#include "tools/j82-scan/scanner_counters.h"

namespace j82scan {

int ResetCounterCommand(const Arguments& args)
{
    std::string error;
    if (!TakesOnly(args, {"device", "counter"}, error)) return RefuseArguments(args, error);
    const std::string name = Option(args, "counter", "");
    if (name.empty()) return RefuseArguments(args, "reset-counter needs --counter NAME");
    // Only a known name goes into the path the driver selects.
    if (!IsResettableCounter(name)) {
        return RefuseArguments(args, "no counter " + name + " to reset; the counters are " + ResettableCounterNames());
    }
    Connection c;
    if (!Connect(args, c, error, true)) return Fail(error);
    if (!LockScanner(c, error)) return Fail(error);
    const std::u16string counter = u"/PYRScanner/" + platform::Utf8ToUtf16(name);
    const BYTE zero[4] = {0, 0, 0, 0};
    const auto reset = c.driver.RequestWithBuffers(c.handle, PYRLLD_CC_RESET_SCANNER_COUNTER, counter.c_str(), zero,
                                                   sizeof(zero), nullptr, nullptr, false);
    if (!reset.ok) return Fail("the counter reset failed: " + reset.error);
    std::printf("%s reset to 0\n", name.c_str());
    return 0;
}

}  // namespace j82scan
