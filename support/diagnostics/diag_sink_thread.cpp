// The diagnostics thread: creates the sink, publishes it, keeps it until the
// stop event, then takes it back.
#include <memory>

#include "platform/com/com.h"
#include "platform/sync/sync.h"
#include "support/diagnostics/diag_sink_state.h"
#include "support/diagnostics/lum_diag_sink.h"
#include "support/logging/log_interface.h"
#include "support/utilities/message_pump.h"

namespace {

class DiagnosticsLockHeld {
public:
    DiagnosticsLockHeld() { EnterCriticalSection(DiagnosticsLock()); }
    ~DiagnosticsLockHeld() { LeaveCriticalSection(DiagnosticsLock()); }
    DiagnosticsLockHeld(const DiagnosticsLockHeld&) = delete;
    DiagnosticsLockHeld& operator=(const DiagnosticsLockHeld&) = delete;
};

void RunSink(DiagSinkRun& run)
{
    // The thread's message queue is made now, before the start returns, so
    // that its later waits never need the loader (a stop at module end holds
    // the loader's lock).
    MSG msg;
    PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);
    if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) {
        SetEvent(run.startedEvent);
        return;
    }
    // The connection is made outside the diagnostics lock, so a server that
    // hangs here holds up nobody else.
    _LumDiagSink* sink = nullptr;
    try {
        sink = new _LumDiagSink(run.company, run.application);
    } catch (...) {
        sink = nullptr;
    }
    bool published = false;
    if (sink != nullptr && sink->HasServer()) {
        DiagnosticsLockHeld guard;
        if (!run.stopRequested.load()) {
            GetLogObjectHolder()->Exchange(sink);
            published = true;
        }
    }
    SetEvent(run.startedEvent);

    if (published) WaitWithMessagePump(run.stopEvent, INFINITE);

    if (sink != nullptr) {
        const bool connected = sink->HasServer();
        sink->StopEvents();
        if (published) {
            DiagnosticsLockHeld guard;
            CLogInterfacePtr* holder = GetLogObjectHolder();
            if (holder->Get() == sink) holder->Exchange(nullptr);
        }
        sink->ReleaseConnection(!run.moduleEnding.load());
        // A sink the server has seen may still be called by it, and a
        // published one may still be held by a logging thread: it stays.
        if (connected) RetireSink(sink);
        else delete sink;
    }
    CoUninitialize();
}

}  // namespace

DWORD DiagSinkThreadProc(LPVOID parameter)
{
    std::unique_ptr<std::shared_ptr<DiagSinkRun>> given(static_cast<std::shared_ptr<DiagSinkRun>*>(parameter));
    {
        std::shared_ptr<DiagSinkRun> run = *given;
        given.reset();
        try {
            RunSink(*run);
        } catch (...) {
        }
    }
    DiagSinkThreadEnded();
    return 0;
}
