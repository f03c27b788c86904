#include "platform/services/console_control.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <thread>
#include <vector>

#include "platform/base/last_error.h"
#include "platform/base/mutex.h"
#include "platform/base/win_errors.h"

namespace {

struct ConsoleSignal {
    int number;
    DWORD event;
};
constexpr ConsoleSignal kSignals[] = {
    {SIGINT, CTRL_C_EVENT}, {SIGQUIT, CTRL_BREAK_EVENT}, {SIGHUP, CTRL_CLOSE_EVENT}, {SIGTERM, CTRL_SHUTDOWN_EVENT}};

struct ConsoleHandlers {
    // Guards the handlers, the Ctrl+C choice and the signals' set-up; a handler is called with a copy of the list,
    // without it.
    platform::Mutex lock;
    std::vector<PHANDLER_ROUTINE> handlers J82_GUARDED_BY(lock);  // in the order added
    bool ignoreCtrlC J82_GUARDED_BY(lock) = false;
    bool installed J82_GUARDED_BY(lock) = false;
    // The signal handler writes the signal's number. Made under the lock
    // before the handlers are installed and never changed, so the handler
    // reads it without the lock.
    int pipe[2] = {-1, -1};
};

ConsoleHandlers& TheConsoleHandlers()
{
    static auto* handlers = new ConsoleHandlers();
    return *handlers;
}

// Async-signal-safe: only hands the number to the delivery thread.
void OnConsoleSignal(int number)
{
    const int saved = errno;
    const auto byte = static_cast<unsigned char>(number);
    [[maybe_unused]] auto n = write(TheConsoleHandlers().pipe[1], &byte, 1);
    errno = saved;
}

DWORD ConsoleEventOf(int number)
{
    for (const ConsoleSignal& s : kSignals) {
        if (s.number == number) return s.event;
    }
    return CTRL_C_EVENT;
}

// What an unhandled event does: the signal's own default action.
void EndAsTheSignalWould(int number)
{
    signal(number, SIG_DFL);
    raise(number);
}

void RunConsoleHandlers(int number)
{
    const DWORD event = ConsoleEventOf(number);
    std::vector<PHANDLER_ROUTINE> handlers;
    bool ignore;
    {
        ConsoleHandlers& h = TheConsoleHandlers();
        platform::MutexLock guard(h.lock);
        handlers = h.handlers;
        ignore = h.ignoreCtrlC;
    }
    if (event == CTRL_C_EVENT && ignore) return;
    for (auto it = handlers.rbegin(); it != handlers.rend(); ++it) {
        if ((*it)(event) != FALSE) return;
    }
    EndAsTheSignalWould(number);
}

// Reads signal numbers for the life of the process; each event's handlers
// run on a thread of their own, as the console's events do.
void ConsoleDeliveryLoop(int readEnd)
{
    for (;;) {
        unsigned char byte = 0;
        const ssize_t n = read(readEnd, &byte, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        try {
            std::thread(RunConsoleHandlers, static_cast<int>(byte)).detach();
        } catch (...) {
            RunConsoleHandlers(byte);
        }
    }
}

bool InstallConsoleSignals(ConsoleHandlers& h) J82_REQUIRES(h.lock)
{
    if (h.installed) return true;
    if (pipe2(h.pipe, O_CLOEXEC) != 0) return false;
    try {
        std::thread(ConsoleDeliveryLoop, h.pipe[0]).detach();
    } catch (...) {
        close(h.pipe[0]);
        close(h.pipe[1]);
        return false;
    }
    struct sigaction action {};
    action.sa_handler = OnConsoleSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const ConsoleSignal& s : kSignals) sigaction(s.number, &action, nullptr);
    h.installed = true;
    return true;
}

}  // namespace

BOOL SetConsoleCtrlHandler(PHANDLER_ROUTINE handler, BOOL add)
{
    ConsoleHandlers& h = TheConsoleHandlers();
    platform::MutexLock guard(h.lock);
    if (handler == nullptr) {
        h.ignoreCtrlC = add != FALSE;
        if (!InstallConsoleSignals(h)) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return FALSE;
        }
        return TRUE;
    }
    if (add != FALSE) {
        if (!InstallConsoleSignals(h)) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return FALSE;
        }
        h.handlers.push_back(handler);
        return TRUE;
    }
    auto it = std::find(h.handlers.rbegin(), h.handlers.rend(), handler);
    if (it == h.handlers.rend()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    h.handlers.erase(std::next(it).base());
    return TRUE;
}
