#pragma once

// The diagnostics-configuration sink: the module's logging back end. It
// takes the category levels from the diagnostics-configuration server,
// sends entries through the emitter library the server names, and listens
// for the server's configuration-change event.
//
// A sink is never deleted while the module runs: once its thread stops it,
// it lets go of the server and the emitter and stays behind inert (entries
// are dropped, levels are looked up in the map only), because a trace or
// another thread may still hold it.
#include <string>

#include "platform/base/mutex.h"
#include "platform/com/atl/atl.h"
#include "support/diagnostics/diag_emitter.h"
#include "support/diagnostics/lum_diag_config.h"
#include "support/logging/log_interface.h"

class _LumDiagSink : public CLogInterface, public IDispEventSimpleImpl<0, _LumDiagSink, &DIID__ILumDiagConfigEvents> {
public:
    // Connects to the server (on a thread in the multithreaded apartment):
    // company, Global Interface Table, event advise, first refresh. Without
    // a server the object has none and is not to be published.
    _LumDiagSink(const std::u16string& company, const std::u16string& application);
    ~_LumDiagSink() override;

    void EmitEntry(LogEntryClass level, DWORD processId, DWORD threadId, std::u16string timestamp,
                   std::u16string category, std::u16string text) override;
    // Asks the server for the category's level (0 when it cannot answer) and
    // stores it in the category's word.
    LogLevelWord* GetLevel(std::u16string category) override;

    // Reloads the emitter and every listed category's level. A failing
    // server call raises DiagServerError; what was stored before stays.
    void Refresh(ILumDiagConfig* server);
    // The handler of the configuration-change event.
    LONG OnConfigChanged();
    HRESULT DispEventInvoke(UINT sourceId, DISPID dispId, WORD flags, DISPPARAMS* params, VARIANT* result);

    bool HasServer() const { return m_pServer != nullptr; }

    // The stop, on the sink's thread: first no more change events are taken
    // and those running are waited for; then the event connection, the table
    // entry and the server go and the emitter is unloaded (after the entries
    // in flight).
    void StopEvents();
    // unloadEmitter false keeps the emitter library loaded until the sink is
    // deleted (a stop at module end must not call the loader).
    void ReleaseConnection(bool unloadEmitter = true);

private:
    bool BeginEvent();
    void EndEvent();

    ILumDiagConfig* m_pServer = nullptr;
    std::atomic<DWORD> m_dwTableCookie{0};
    std::atomic<bool> m_released{false};
    CRITICAL_SECTION m_sinkLock;  // guards Refresh
    const std::u16string m_company;
    const std::u16string m_application;
    std::u16string m_emitterPath;  // under the sink lock
    CDiagEmitter m_emitter;

    // Guards the count of table-change events running and the closing flag; a closing sink waits on m_eventsDone
    // with it until none runs.
    platform::Mutex m_eventLock;
    platform::ConditionVariable m_eventsDone;
    int m_eventsRunning J82_GUARDED_BY(m_eventLock) = 0;
    bool m_closing J82_GUARDED_BY(m_eventLock) = false;
};
