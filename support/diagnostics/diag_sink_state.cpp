#include "support/diagnostics/diag_sink_state.h"

#include "platform/sync/sync.h"
#include "support/diagnostics/diag_sink.h"
#include "support/diagnostics/lum_diag_sink.h"
#include "support/logging/log_interface.h"

namespace {

// Never destroyed: a thread that a stop gave up on may still use the lock
// and the list while the module's statics go.
struct ModuleSinks {
    CRITICAL_SECTION diagnosticsLock;
    std::mutex retiredLock;
    std::vector<_LumDiagSink*> retired;
    std::atomic<LONG> threadsRunning{0};

    ModuleSinks() { InitializeCriticalSection(&diagnosticsLock); }
};

ModuleSinks& Sinks()
{
    static auto* sinks = new ModuleSinks();
    return *sinks;
}

// At module end: stops a running sink, and deletes the retired sinks (which
// unloads emitters a module-end stop left loaded) unless a thread that was
// given up on still runs.
struct ModuleEnd {
    ModuleEnd()
    {
        GetLogObjectHolder();  // the holder outlives this object
        Sinks();
    }
    ~ModuleEnd()
    {
        StopDiagSinkAtModuleEnd();
        ModuleSinks& sinks = Sinks();
        if (sinks.threadsRunning.load() != 0) return;
        std::vector<_LumDiagSink*> retired;
        {
            std::lock_guard<std::mutex> guard(sinks.retiredLock);
            retired.swap(sinks.retired);
        }
        for (_LumDiagSink* sink : retired) delete sink;
    }
    ModuleEnd(const ModuleEnd&) = delete;
    ModuleEnd& operator=(const ModuleEnd&) = delete;
};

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
    std::lock_guard<std::mutex> guard(sinks.retiredLock);
    sinks.retired.push_back(sink);
}

void DiagSinkThreadStarting()
{
    static ModuleEnd moduleEnd;
    Sinks().threadsRunning.fetch_add(1);
}

void DiagSinkThreadEnded() { Sinks().threadsRunning.fetch_sub(1); }

LONG DiagSinkThreadsRunning() { return Sinks().threadsRunning.load(); }
