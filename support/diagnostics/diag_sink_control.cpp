// StartDiagSink and StopDiagSink.
//
// Both wait for the diagnostics thread with the message-pumping wait, and
// a pumping wait runs whatever the thread's queue holds: in a server, the
// next client's call, which may open or close a scanner and so start or
// stop the sink again on the same thread, inside the wait. So the control
// lock guards only the module's thread and run and is never held across a
// wait: a start or stop takes what it needs under the lock, lets it go,
// and then waits on its own copy. A start inside a start's wait finds the
// thread there and returns; a start inside a stop's wait finds none (the
// stop took it) and starts a new one; a stop inside a start's wait takes
// the thread the start is waiting for, and the start then returns once
// that thread has set its started event or ended.
#include <memory>

#include "platform/base/mutex.h"
#include "platform/sync/sync.h"
#include "support/diagnostics/diag_sink.h"
#include "support/diagnostics/diag_sink_state.h"
#include "support/utilities/message_pump.h"

namespace {

constexpr DWORD kStartWaitMs = 10000;
constexpr DWORD kStopWaitMs = 10000;

struct SinkControl {
    // Guards the sink thread's handle and its run; never held across a wait.
    platform::Mutex lock;
    HANDLE thread J82_GUARDED_BY(lock) = nullptr;
    std::shared_ptr<DiagSinkRun> run J82_GUARDED_BY(lock);
};

SinkControl& Control()
{
    static auto* control = new SinkControl();
    return *control;
}

void StopSink(bool moduleEnding)
{
    SinkControl& control = Control();
    HANDLE thread = nullptr;
    std::shared_ptr<DiagSinkRun> run;
    {
        platform::MutexLock guard(control.lock);
        run = std::move(control.run);
        thread = control.thread;
        control.run.reset();
        control.thread = nullptr;
    }
    if (run == nullptr || thread == nullptr) return;
    run->moduleEnding.store(moduleEnding);
    run->stopRequested.store(true);
    SetEvent(run->stopEvent);
    // A thread that does not end in time is left to end by itself; it
    // keeps its run and its sink, which it still may use.
    WaitWithMessagePump(thread, kStopWaitMs);
    CloseHandle(thread);
}

}  // namespace

void StartDiagSink(const WCHAR* company, const WCHAR* application)
{
    SinkControl& control = Control();
    std::shared_ptr<DiagSinkRun> run;
    {
        platform::MutexLock guard(control.lock);
        if (control.thread != nullptr) return;
        run = std::make_shared<DiagSinkRun>();
        run->stopEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        run->startedEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        if (run->stopEvent == nullptr || run->startedEvent == nullptr) return;
        run->company = company != nullptr ? company : u"";
        run->application = application != nullptr ? application : u"";

        auto* given = new std::shared_ptr<DiagSinkRun>(run);
        DiagSinkThreadStarting();
        DWORD threadId = 0;
        const HANDLE thread = CreateThread(nullptr, 0, DiagSinkThreadProc, given, 0, &threadId);
        if (thread == nullptr) {
            DiagSinkThreadEnded();
            delete given;
            return;
        }
        control.thread = thread;
        control.run = run;
    }
    // A server that does not answer must not hold up the module's start for
    // ever: the thread goes on alone and publishes when it can.
    WaitWithMessagePump(run->startedEvent, kStartWaitMs);
}

void StopDiagSink() { StopSink(false); }

void StopDiagSinkAtModuleEnd()
{
    StopSink(true);
    delete &Control();  // nothing of the module calls it after this
}
