// watch-buttons: polls the scanner's buttons and prints every press, until
// Ctrl-C (or SIGTERM), until --count presses were printed, or until
// --seconds have passed. The scanner stays locked while it watches, and is
// unlocked and closed at the end whichever way it comes.
#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <optional>

#include "driver/api/lld_control_codes.h"
#include "platform/windows.h"
#include "tools/j82-scan/button_events.h"
#include "tools/j82-scan/commands.h"
#include "tools/j82-scan/connection.h"

namespace j82scan {

namespace {

constexpr DWORD kButtonPollIntervalMs = 200;
constexpr DWORD kStopCheckMs = 20;
constexpr unsigned long kLargestCount = 1000000;
constexpr unsigned long kLargestSeconds = 7 * 24 * 3600;

// Written by the signal handler and read by the waiting loop. The assertion below matters because
// a handler may touch an atomic only if it is lock-free; a lock held by the interrupted code could
// hang it.
std::atomic<bool> g_stopRequested{false};
static_assert(std::atomic<bool>::is_always_lock_free);

void RequestStop(int) { g_stopRequested.store(true); }

void CatchStopSignals()
{
    // Cleared before the handlers are in place, so a signal that comes right after they are
    // installed is not wiped out.
    g_stopRequested.store(false);
    struct sigaction action {};
    action.sa_handler = RequestStop;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

// Waits one poll interval; false once a stop was asked for.
bool WaitForNextPoll()
{
    // Sleeps in slices, 200 / 20 = 10 of them, so a stop is noticed after about 20 ms instead of a
    // whole interval.
    for (DWORD waited = 0; waited < kButtonPollIntervalMs; waited += kStopCheckMs) {
        if (g_stopRequested.load()) return false;
        Sleep(kStopCheckMs);
    }
    return !g_stopRequested.load();
}

}  // namespace

int WatchButtonsCommand(const Arguments& args)
{
    std::string error;
    if (!TakesOnly(args, {"device", "count", "seconds"}, error)) return RefuseArguments(args, error);
    std::optional<unsigned long> count;
    std::optional<unsigned long> seconds;
    if (args.options.count("count") != 0) {
        count = PositiveNumber(Option(args, "count", ""), kLargestCount);
        if (!count) return RefuseArguments(args, "--count is a number of presses from 1");
    }
    if (args.options.count("seconds") != 0) {
        seconds = PositiveNumber(Option(args, "seconds", ""), kLargestSeconds);
        if (!seconds) return RefuseArguments(args, "--seconds is a number of seconds from 1");
    }

    // From here on Ctrl-C only sets the flag. One pressed while connecting or locking takes effect
    // at the first wait, after one poll.
    CatchStopSignals();
    Connection c;
    if (!Connect(args, c, error, true)) return Fail(error);
    if (!LockScanner(c, error)) return Fail(error);
    std::fprintf(stderr, "watching the buttons (Ctrl-C to stop)\n");

    // Counted from after the lock, so the time spent connecting does not shorten the watch; the
    // steady clock ignores changes of the system time.
    const auto end = seconds ? std::optional(std::chrono::steady_clock::now() + std::chrono::seconds(*seconds))
                             : std::nullopt;
    unsigned long printed = 0;
    for (;;) {
        const auto poll = c.driver.Request(c.handle, PYRLLD_CC_POLL_BUTTONS);
        if (!poll.ok) return Fail("the button poll failed: " + poll.error);
        for (const ButtonEvent& event : ButtonEventsOf(poll.xmlOut)) {
            std::printf("button %d %s (function %d)\n", event.button, event.press == "Long" ? "long" : "short",
                        event.function);
            // Standard output into a pipe or file is normally buffered in blocks; without the
            // flush a reader would see presses late.
            std::fflush(stdout);
            // Ends in the middle of a poll's events if need be: with --count 2 and three events in
            // one poll, the third is not printed.
            if (count && ++printed >= *count) return 0;
        }
        // Tested after the poll, so even the shortest watch polls once, and the end can be overrun
        // by about one interval.
        if (end && std::chrono::steady_clock::now() >= *end) return 0;
        if (!WaitForNextPoll()) break;
    }
    std::fprintf(stderr, "stopped\n");
    return 0;
}

}  // namespace j82scan
