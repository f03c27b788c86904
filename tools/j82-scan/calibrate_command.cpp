// calibrate: starts the scanner's calibration and follows it to its end,
// printing the progress as it rises; a failed calibration ends with the
// scanner's error. The scanner stays locked throughout.
#include <cstdio>

#include "driver/api/lld_control_codes.h"
#include "platform/windows.h"
#include "tools/j82-scan/commands.h"
#include "tools/j82-scan/connection.h"
#include "tools/j82-scan/maintenance_status.h"

namespace j82scan {

namespace {

constexpr DWORD kPollIntervalMs = 250;

// Asks for the status once and takes it from the answer's XML document; the state bytes only give
// the call its output block and are not looked at. False, with error set, when the request fails
// or its document cannot be parsed.
bool PollStatus(Connection& c, MaintenanceStatus& status, std::string& error)
{
    const BYTE caller[4] = {0, 0, 0, 0};
    BYTE state[4] = {};
    size_t size = sizeof(state);
    const auto answer = c.driver.RequestWithBuffers(c.handle, PYRLLD_CC_GET_CALIBRATION_STATUS, nullptr, caller,
                                                    sizeof(caller), state, &size, true);
    if (!answer.ok) {
        error = "the calibration status failed: " + answer.error;
        return false;
    }
    if (!ParseMaintenanceStatus(answer.xmlOut, status)) {
        error = "the calibration status is no status document";
        return false;
    }
    return true;
}

}  // namespace

int CalibrateCommand(const Arguments& args)
{
    std::string error;
    if (!TakesOnly(args, {"device"}, error)) return RefuseArguments(args, error);
    Connection c;
    if (!Connect(args, c, error, true)) return Fail(error);
    if (!LockScanner(c, error)) return Fail(error);
    // The calibration starts only once the handle is open and locked. From here on each return
    // unlocks and closes the scanner through the Connection's destructor.
    const auto start = c.driver.Request(c.handle, PYRLLD_CC_START_CALIBRATION);
    if (!start.ok) return Fail("cannot start the calibration: " + start.error);
    std::fprintf(stderr, "calibration started\n");

    // No accepted progress equals -1, so even a first report of 0 is printed.
    int shown = -1;
    for (;;) {
        Sleep(kPollIntervalMs);
        MaintenanceStatus status;
        if (!PollStatus(c, status, error)) return Fail(error);
        switch (status.state) {
        case MaintenanceStatus::Started:
        case MaintenanceStatus::WaitingForTarget: break;
        case MaintenanceStatus::InProgress:
            // Repeated values are dropped: polls answering 10, 10 and 20 print two lines.
            if (status.progress >= 0 && status.progress != shown) {
                shown = status.progress;
                std::printf("progress %d%%\n", shown);
                // Redirected output may be held back in a buffer; the flush lets a reader follow
                // the progress live.
                std::fflush(stdout);
            }
            break;
        // The 100 is printed here because completion can arrive without a poll having seen it.
        case MaintenanceStatus::Complete: std::printf("progress 100%%\ncalibration complete\n"); return 0;
        case MaintenanceStatus::CompleteWithError:
            return Fail("the calibration failed: " + status.errorCode + ": " + status.errorDescription);
        // A state not named above ends the command as a failure instead of being polled forever.
        default: return Fail("the calibration ended: " + status.status);
        }
    }
}

}  // namespace j82scan
