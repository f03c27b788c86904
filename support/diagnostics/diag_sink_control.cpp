// StartDiagSink and StopDiagSink.
#include <memory>
#include <mutex>

#include "platform/sync/sync.h"
#include "support/diagnostics/diag_sink.h"
#include "support/diagnostics/diag_sink_state.h"
#include "support/utilities/message_pump.h"

namespace {

constexpr DWORD kStartWaitMs = 10000;
constexpr DWORD kStopWaitMs = 10000;

struct SinkControl {
    std::mutex lock;
    HANDLE thread = nullptr;
    DWORD threadId = 0;
    std::shared_ptr<DiagSinkRun> run;
};

SinkControl& Control()
{
    static auto* control = new SinkControl();
    return *control;
}

void StopSink(bool moduleEnding)
{
    SinkControl& control = Control();
    std::lock_guard<std::mutex> guard(control.lock);
    if (control.run == nullptr) return;
    if (control.thread != nullptr) {
        control.run->moduleEnding.store(moduleEnding);
        control.run->stopRequested.store(true);
        SetEvent(control.run->stopEvent);
        // A thread that does not end in time is left to end by itself; it
        // keeps its run and its sink, which it still may use.
        WaitWithMessagePump(control.thread, kStopWaitMs);
        CloseHandle(control.thread);
        control.thread = nullptr;
        control.threadId = 0;
    }
    control.run.reset();
}

}  // namespace

void StartDiagSink(const WCHAR* company, const WCHAR* application)
{
    SinkControl& control = Control();
    std::lock_guard<std::mutex> guard(control.lock);
    if (control.thread != nullptr) return;
    auto run = std::make_shared<DiagSinkRun>();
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
    control.threadId = threadId;
    control.run = run;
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
