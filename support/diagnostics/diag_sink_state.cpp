#include "support/diagnostics/diag_sink_state.h"

#include "platform/base/mutex.h"
#include "platform/sync/sync.h"
#include "support/diagnostics/diag_sink.h"
#include "support/diagnostics/lum_diag_sink.h"
#include "support/logging/log_interface.h"

namespace {

// The module's sinks. Freed at module end, and only when no sink thread runs
// any more: a thread that a stop gave up on may still use the lock and the
// list, so then they stay.
struct ModuleSinks {
    CRITICAL_SECTION diagnosticsLock;
    // Guards the retired sinks; held only to add one or take the list.
    platform::Mutex retiredLock;
    std::vector<_LumDiagSink*> retired J82_GUARDED_BY(retiredLock);
    std::atomic<LONG> threadsRunning{0};

    ModuleSinks() { InitializeCriticalSection(&diagnosticsLock); }
    ~ModuleSinks() { DeleteCriticalSection(&diagnosticsLock); }
};

// At module end: stops a running sink and, when no sink thread runs any
// more, deletes the retired sinks (which unloads emitters a module-end stop
// left loaded) and the module's sink state.
struct ModuleEnd {
    explicit ModuleEnd(ModuleSinks* sinks) : m_sinks(sinks)
    {
        GetLogObjectHolder();  // the holder outlives this object
    }
    ~ModuleEnd()
    {
        StopDiagSinkAtModuleEnd();
        if (m_sinks->threadsRunning.load() != 0) return;
        for (_LumDiagSink* sink : m_sinks->retired) delete sink;
        delete m_sinks;
    }
    ModuleEnd(const ModuleEnd&) = delete;
    ModuleEnd& operator=(const ModuleEnd&) = delete;

private:
    ModuleSinks* m_sinks;
};

ModuleSinks& Sinks()
{
    static auto* sinks = new ModuleSinks();
    static ModuleEnd moduleEnd(sinks);
    return *sinks;
}

}  // namespace

DiagSinkRun::~DiagSinkRun()
{
    if (stopEvent != nullptr) CloseHandle(stopEvent);
    if (startedEvent != nullptr) CloseHandle(startedEvent);
}

CRITICAL_SECTION* DiagnosticsLock() { return &Sinks().diagnosticsLock; }

void RetireSink(_LumDiagSink* sink)
{
    ModuleSinks& sinks = Sinks();
    platform::MutexLock guard(sinks.retiredLock);
    sinks.retired.push_back(sink);
}

void DiagSinkThreadStarting() { Sinks().threadsRunning.fetch_add(1); }

void DiagSinkThreadEnded() { Sinks().threadsRunning.fetch_sub(1); }

LONG DiagSinkThreadsRunning() { return Sinks().threadsRunning.load(); }
