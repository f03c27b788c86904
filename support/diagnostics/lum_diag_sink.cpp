/*
 * Copies category levels from a COM configuration server into shared level words and passes log
 * entries to the emitter library that server names. Construction connects and runs a first
 * Refresh; later change events reach Refresh through DispEventInvoke and OnConfigChanged. GetLevel
 * and the event handler get the server through a Global Interface Table cookie, where 0 means
 * there is no entry. At the stop, StopEvents must come before ReleaseConnection, so that no
 * handler still uses the connection when it goes. Failed server calls travel as exceptions, which
 * the constructor, GetLevel and OnConfigChanged catch.
 */
#include "support/diagnostics/lum_diag_sink.h"

#include "platform/base/mutex.h"
#include "support/diagnostics/diag_server_call.h"
#include "support/diagnostics/diag_sink_state.h"

namespace {

class SinkLock {
public:
    explicit SinkLock(CRITICAL_SECTION* lock) : m_lock(lock) { EnterCriticalSection(m_lock); }
    ~SinkLock() { LeaveCriticalSection(m_lock); }
    SinkLock(const SinkLock&) = delete;
    SinkLock& operator=(const SinkLock&) = delete;

private:
    CRITICAL_SECTION* m_lock;
};

// The server interface for this thread, taken from the Global Interface Table.
CComPtr<ILumDiagConfig> ServerFromTable(DWORD cookie)
{
    // Callers may run in another apartment than the thread that connected; the table gives each an
    // interface pointer valid in its own, released when the returned CComPtr goes.
    CComPtr<IGlobalInterfaceTable> table;
    CheckServerCall(table.CoCreateInstance(CLSID_StdGlobalInterfaceTable, nullptr, CLSCTX_INPROC_SERVER));
    CComPtr<ILumDiagConfig> server;
    CheckServerCall(table->GetInterfaceFromGlobal(cookie, IID_ILumDiagConfig, reinterpret_cast<void**>(&server)));
    return server;
}

}  // namespace

_LumDiagSink::_LumDiagSink(const std::u16string& company, const std::u16string& application)
    : m_company(company), m_application(application)
{
    // Comes before the early return because the destructor deletes the section in every case.
    InitializeCriticalSection(&m_sinkLock);
    void* server = nullptr;
    if (FAILED(CoCreateInstance(CLSID_LumDiagConfig, nullptr, CLSCTX_ALL, IID_ILumDiagConfig, &server)) ||
        server == nullptr) {
        return;
    }
    m_pServer = static_cast<ILumDiagConfig*>(server);
    try {
        CheckServerCall(m_pServer->SetCompany(CComBSTR(m_company)));
        CComPtr<IGlobalInterfaceTable> table;
        CheckServerCall(table.CoCreateInstance(CLSID_StdGlobalInterfaceTable, nullptr, CLSCTX_INPROC_SERVER));
        DWORD cookie = 0;
        CheckServerCall(table->RegisterInterfaceInGlobal(m_pServer, IID_ILumDiagConfig, &cookie));
        // Stored before the advise: an event may arrive as soon as that is done, and
        // OnConfigChanged skips the refresh while the cookie is 0.
        m_dwTableCookie.store(cookie);
        CheckServerCall(DispEventAdvise(m_pServer));
        Refresh(m_pServer);
    } catch (...) {
        // The sink keeps what it reached: with a server it is published,
        // perhaps without an emitter.
    }
}

_LumDiagSink::~_LumDiagSink()
{
    ReleaseConnection(true);
    DeleteCriticalSection(&m_sinkLock);
}

void _LumDiagSink::EmitEntry(LogEntryClass level, DWORD processId, DWORD threadId, std::u16string timestamp,
                             std::u16string category, std::u16string text)
{
    try {
        // Application App and category Scan go out as App.Scan, while the level words are looked
        // up by the bare category.
        const std::u16string fullCategory = m_application + u"." + category;
        m_emitter.Emit(m_company.c_str(), static_cast<LONG>(level), processId, threadId, timestamp.c_str(),
                       fullCategory.c_str(), text.c_str());
    } catch (...) {
        // Logging never fails its caller.
    }
}

LogLevelWord* _LumDiagSink::GetLevel(std::u16string category)
{
    // A stopped sink asks nobody and changes no word: the next sink's
    // levels are not to be undone by a late caller of this one.
    if (m_released.load()) return LookupCategoryLevel(category);
    LONG level = 0;
    const DWORD cookie = m_dwTableCookie.load();
    if (cookie != 0) {
        try {
            CComPtr<ILumDiagConfig> server = ServerFromTable(cookie);
            CheckServerCall(server->SetApplication(CComBSTR(m_application)));
            CheckServerCall(server->QueryLevel(CComBSTR(category), &level));
        } catch (...) {
            // Set again because a failing call may already have written to level.
            level = 0;
        }
    }
    LogLevelWord* word = LookupCategoryLevel(category);
    word->store(static_cast<DWORD>(level));
    return word;
}

void _LumDiagSink::Refresh(ILumDiagConfig* server)
{
    SinkLock guard(&m_sinkLock);
    CComPtr<IDispatch> listed;
    CheckServerCall(server->GetCategories(CComBSTR(m_application), &listed));
    CComQIPtr<ILumDiagCategories> categories(listed);

    CComBSTR path;
    CheckServerCall(server->GetEmitterPath(&path));
    const std::u16string newPath = path.ToString();
    if (newPath != m_emitterPath) {
        // A path that does not load (or has no "Emit") leaves no emitter and
        // the old path, so the next refresh tries it again.
        m_emitter.Unload();
        if (m_emitter.Load(newPath)) m_emitterPath = newPath;
    }

    // Without the list interface the emitter is still up to date; the level words keep their
    // values.
    if (!categories) return;
    // The count is asked again in each round, so a list that changes meanwhile still ends the
    // loop. With a count of 2, items 1 and 2 are read and i = 3 stops; a count of 0 stops at once.
    for (LONG i = 1;; ++i) {
        LONG count = 0;
        CheckServerCall(categories->Count(&count));
        if (i > count) break;
        CComBSTR name;
        CheckServerCall(categories->Item(i, &name));
        CheckServerCall(server->SetApplication(CComBSTR(m_application)));
        LONG level = 0;
        CheckServerCall(server->GetLevel(name, &level));
        LookupCategoryLevel(name.ToString())->store(static_cast<DWORD>(level));
    }
}

bool _LumDiagSink::BeginEvent()
{
    platform::MutexLock guard(m_eventLock);
    // Tested under the lock that StopEvents holds to set it, so no event can start unseen once the
    // wait has found none running.
    if (m_closing) return false;
    ++m_eventsRunning;
    return true;
}

void _LumDiagSink::EndEvent()
{
    platform::MutexLock guard(m_eventLock);
    if (--m_eventsRunning == 0) m_eventsDone.notify_all();
}

LONG _LumDiagSink::OnConfigChanged()
{
    if (!BeginEvent()) return 0;
    EnterCriticalSection(DiagnosticsLock());
    try {
        const DWORD cookie = m_dwTableCookie.load();
        if (cookie != 0) {
            CComPtr<ILumDiagConfig> server = ServerFromTable(cookie);
            Refresh(server);
        }
    } catch (...) {
    }
    // Reached after a failed refresh too, since the catch swallows it; a missed EndEvent would
    // leave StopEvents waiting for ever.
    LeaveCriticalSection(DiagnosticsLock());
    EndEvent();
    return 0;
}

// Event id 1 is the one served. The caller gets S_OK and a long of 0 even when the refresh failed
// or the sink is closing.
HRESULT _LumDiagSink::DispEventInvoke(UINT, DISPID dispId, WORD, DISPPARAMS*, VARIANT* result)
{
    if (dispId != DISPID_LumDiagConfigChanged) return DISP_E_MEMBERNOTFOUND;
    const LONG answer = OnConfigChanged();
    if (result != nullptr) {
        VariantInit(result);
        result->vt = VT_I4;
        result->lVal = answer;
    }
    return S_OK;
}

// Call it without holding DiagnosticsLock and not from inside the handler: a counted event may be
// waiting for that lock on another thread, and a handler would wait for its own count to fall.
void _LumDiagSink::StopEvents()
{
    platform::UniqueMutexLock guard(m_eventLock);
    m_closing = true;
    m_eventsDone.wait(guard, [this]() J82_REQUIRES(m_eventLock) { return m_eventsRunning == 0; });
}

// May run twice, as it does when the destructor follows an earlier stop: the null server and the
// zero cookie make the second pass skip the connection, and an emitter kept loaded the first time
// is unloaded then.
void _LumDiagSink::ReleaseConnection(bool unloadEmitter)
{
    m_released.store(true);
    if (m_pServer != nullptr) {
        DispEventUnadvise(m_pServer);
        const DWORD cookie = m_dwTableCookie.exchange(0);
        if (cookie != 0) {
            CComPtr<IGlobalInterfaceTable> table;
            if (SUCCEEDED(table.CoCreateInstance(CLSID_StdGlobalInterfaceTable, nullptr, CLSCTX_INPROC_SERVER))) {
                table->RevokeInterfaceFromGlobal(cookie);
            }
        }
        ILumDiagConfig* server = nullptr;
        {
            SinkLock guard(&m_sinkLock);
            server = m_pServer;
            // HasServer is false from here on, so a caller that needs to know whether a server was
            // connected must ask beforehand. The reference is released after the lock is let go.
            m_pServer = nullptr;
        }
        server->Release();
    }
    if (unloadEmitter) m_emitter.Unload();
}
