// The sample local server (see sample_local_server.h): objects written by
// hand over the ATL-like layer, served by a message loop that waits in
// MsgWaitForMultipleObjects and drains its queue.
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "hal/api/pyrhal.h"
#include "platform/com/atl/atl.h"
#include "platform/files/processes.h"
#include "platform/sync/sync.h"
#include "platform/windows.h"
#include "tests/platform_com/sample_local_server.h"

namespace {

// Set in Serve before the class is registered, because ServerObjectGone posts the quit message to
// this thread.
DWORD g_mainThread = 0;
LONG g_liveObjects = 0;
// Raised at the top of Control, before the code is looked at, so a call asking for the count finds
// itself in it.
LONG g_controlCalls = 0;
// The step of the two-step call running now (0: none), and how often a
// call that asked to wait was held back.
LONG g_step = 0;
// It only grows. HoldThenLetIn therefore compares it with the value it had at the start instead of
// with zero.
LONG g_heldBack = 0;

// Serves the thread's calls until done() holds or ms pass.
void ServeCallsUntil(const std::function<bool()>& done, DWORD ms)
{
    // The unsigned difference stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 it
    // gives 32 ms.
    const DWORD start = GetTickCount();
    while (!done() && GetTickCount() - start < ms) {
        // With no handles this wakes for messages only. The 10 ms limit makes the loop look at
        // done() and the deadline again even when nothing arrives.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    }
}

// A copy to the byte (null stays null).
BSTR CopyOf(BSTR text)
{
    // Without this check a null would come back as an allocated empty string. Copying by byte
    // length keeps embedded zeros and odd byte counts, which a copy up to the terminator would
    // lose.
    if (text == nullptr) return nullptr;
    return SysAllocStringByteLen(reinterpret_cast<const char*>(text), SysStringByteLen(text));
}

// The server holds a process reference per object; the last one ends the loop.
void ServerObjectMade() { CoAddRefServerProcess(); }
// Pairs with ServerObjectMade, once for each object. The quit is posted and not acted on here, so
// the release in progress finishes before RunMessageLoop sees it.
void ServerObjectGone()
{
    if (CoReleaseServerProcess() == 0) PostThreadMessageW(g_mainThread, WM_QUIT, 0, 0);
}

// Enumerates a list of exactly one point. The position is 0 while the point is still to come and 1
// once it has been passed.
class CEnumPoints : public CComObjectRootEx<CComSingleThreadModel>, public IEnumConnectionPoints {
public:
    BEGIN_COM_MAP(CEnumPoints)
        COM_INTERFACE_ENTRY(IEnumConnectionPoints)
    END_COM_MAP()

    void Init(IConnectionPoint* point, ULONG position)
    {
        m_point = point;
        m_position = position;
    }
    HRESULT STDMETHODCALLTYPE Next(ULONG count, IConnectionPoint** points, ULONG* fetched) override
    {
        // At most one point is handed out, with a reference the caller must release. Asking for 2
        // from the start gives 1 and S_FALSE; asking for 0 gives 0 and S_OK.
        ULONG given = 0;
        if (count > 0 && m_position == 0) {
            m_point->AddRef();
            points[0] = m_point;
            given = 1;
            m_position = 1;
        }
        if (fetched != nullptr) *fetched = given;
        return given == count ? S_OK : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE Skip(ULONG count) override
    {
        // From position 0, Skip(1) lands on 1 and succeeds. Another Skip(1) would reach 2, so it
        // answers S_FALSE and the position stays at 1.
        const bool all = m_position + count <= 1;
        m_position = m_position + count >= 1 ? 1 : 0;
        return all ? S_OK : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE Reset() override
    {
        m_position = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Clone(IEnumConnectionPoints** copy) override
    {
        CComObject<CEnumPoints>* made = nullptr;
        // The new object starts without a reference; the AddRef below makes the one that goes to
        // the caller. The clone carries on from the present position, not from the start.
        CComObject<CEnumPoints>::CreateInstance(&made);
        made->Init(m_point, m_position);
        made->AddRef();
        *copy = made;
        return S_OK;
    }

private:
    // Holds a reference, so the object behind the point outlives its enumerator.
    CComPtr<IConnectionPoint> m_point;
    ULONG m_position = 0;
};

// Walks a snapshot of the sinks: EnumConnections fills it through Add, and a later Advise or
// Unadvise does not change it. It has its own reference on every sink, so one that is unadvised
// meanwhile remains valid here.
class CEnumSinks : public CComObjectRootEx<CComSingleThreadModel>, public IEnumConnections {
public:
    BEGIN_COM_MAP(CEnumSinks)
        COM_INTERFACE_ENTRY(IEnumConnections)
    END_COM_MAP()

    ~CEnumSinks()
    {
        for (CONNECTDATA& c : m_sinks) c.pUnk->Release();
    }
    void Add(IUnknown* sink, DWORD cookie)
    {
        sink->AddRef();
        m_sinks.push_back(CONNECTDATA{sink, cookie});
    }
    HRESULT STDMETHODCALLTYPE Next(ULONG count, LPCONNECTDATA connections, ULONG* fetched) override
    {
        ULONG given = 0;
        // The position carries over between calls. With two sinks, Next(3) gives both and S_FALSE,
        // and the following call gives none until Reset. Each entry handed out has a reference of
        // its own for the caller.
        while (given < count && m_position < m_sinks.size()) {
            connections[given] = m_sinks[m_position++];
            connections[given].pUnk->AddRef();
            ++given;
        }
        if (fetched != nullptr) *fetched = given;
        return given == count ? S_OK : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE Skip(ULONG count) override
    {
        // The position is pulled back to the end when it overshoots: with two sinks and position
        // 1, Skip(2) reaches 3, is set to 2 and answers S_FALSE.
        m_position += count;
        if (m_position <= m_sinks.size()) return S_OK;
        m_position = m_sinks.size();
        return S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE Reset() override
    {
        m_position = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Clone(IEnumConnections**) override { return E_NOTIMPL; }

private:
    std::vector<CONNECTDATA> m_sinks;
    size_t m_position = 0;
};

// The served object is also its own connection point container and its only connection point, so
// references on any of these interfaces keep the same object alive. It owns the advised sinks and
// the texts of the last Read, while the counters and the step are globals shared by all objects in
// the process.
class CSampleHal : public CComObjectRootEx<CComSingleThreadModel>,
                   public IDispatchImpl<IPYRHAL, &IID_IPYRHAL, &LIBID_PYRHALLib>,
                   public IConnectionPointContainer,
                   public IConnectionPoint {
public:
    BEGIN_COM_MAP(CSampleHal)
        COM_INTERFACE_ENTRY(IPYRHAL)
        COM_INTERFACE_ENTRY(IDispatch)
        COM_INTERFACE_ENTRY(IConnectionPointContainer)
    END_COM_MAP()

    HRESULT FinalConstruct()
    {
        // What is counted here is taken back in FinalRelease; the two must stay in step or the
        // server would end too early or not at all.
        ++g_liveObjects;
        ServerObjectMade();
        return S_OK;
    }
    void FinalRelease()
    {
        // Sinks still advised hold the reference Advise took. ServerObjectGone comes last because
        // it may end the server's loop.
        for (auto& [cookie, sink] : m_sinks) sink->Release();
        SysFreeString(m_lastRaster);
        SysFreeString(m_lastMetadata);
        --g_liveObjects;
        ServerObjectGone();
    }

    HRESULT STDMETHODCALLTYPE LockScanner(LONG lPID, LONG* lpStatus, DWORD dwTimeout) override
    {
        if (lpStatus != nullptr) *lpStatus = lPID + 1;
        // The argument comes back as the call's result, so values without the top bit are success
        // codes other than S_OK.
        return static_cast<HRESULT>(dwTimeout);
    }
    HRESULT STDMETHODCALLTYPE UnlockScanner(LONG* lpStatus) override
    {
        if (lpStatus != nullptr) *lpStatus = 77;
        return 12;
    }
    HRESULT STDMETHODCALLTYPE Control(LONG lCC, BSTR strXMLIn, BSTR* strXMLOut, VARIANT* pvBufIn,
                                      VARIANT* pvBufOut) override
    {
        ++g_controlCalls;
        // The codes handled here lie above the range Reports accepts, so they have to be picked
        // out first. kSampleStepNow without an output buffer matches neither and falls through to
        // the plain echo below.
        if (lCC == kSampleChangeReferent) return ChangeReferent(pvBufIn);
        if (lCC == kSampleHoldThenLetIn) return HoldThenLetIn(pvBufIn);
        if (lCC == kSampleWhichStep) return WhichStep(pvBufOut);
        if (lCC == kSampleStepNow && pvBufOut != nullptr) {
            VariantClear(pvBufOut);
            Set(pvBufOut, VT_I4, static_cast<ULONG>(g_step));
            return S_OK;
        }
        if (Reports(lCC, strXMLOut, pvBufOut)) return S_OK;
        if (strXMLOut != nullptr) *strXMLOut = CopyOf(strXMLIn);
        if (pvBufIn != nullptr && pvBufOut != nullptr) {
            // A bitwise swap with no copying or clearing: each value still has exactly one owner
            // afterwards, so nothing is freed twice.
            const VARIANT held = *pvBufIn;
            *pvBufIn = *pvBufOut;
            *pvBufOut = held;
        }
        return static_cast<HRESULT>(lCC);
    }
    HRESULT STDMETHODCALLTYPE Read(BSTR strMMRasterName, BSTR strMMMetaData, LONG lSessionBoundary) override
    {
        // The caller owns the incoming strings only for the length of the call, so copies are
        // kept. The previous ones are freed first; freeing null on the first Read does nothing.
        SysFreeString(m_lastRaster);
        SysFreeString(m_lastMetadata);
        m_lastRaster = CopyOf(strMMRasterName);
        m_lastMetadata = CopyOf(strMMMetaData);
        return static_cast<HRESULT>(lSessionBoundary);
    }

    // The container, which is its own single connection point.
    HRESULT STDMETHODCALLTYPE EnumConnectionPoints(IEnumConnectionPoints** points) override
    {
        CComObject<CEnumPoints>* made = nullptr;
        CComObject<CEnumPoints>::CreateInstance(&made);
        made->Init(static_cast<IConnectionPoint*>(this), 0);
        made->AddRef();
        *points = made;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE FindConnectionPoint(REFIID iid, IConnectionPoint** point) override
    {
        *point = nullptr;
        if (!IsEqualIID(iid, DIID_IPYRHALEvents)) return CONNECT_E_NOCONNECTION;
        *point = static_cast<IConnectionPoint*>(this);
        (*point)->AddRef();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetConnectionInterface(IID* iid) override
    {
        *iid = DIID_IPYRHALEvents;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetConnectionPointContainer(IConnectionPointContainer** container) override
    {
        *container = static_cast<IConnectionPointContainer*>(this);
        (*container)->AddRef();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Advise(IUnknown* sink, DWORD* cookie) override
    {
        *cookie = 0;
        // The reference QueryInterface returns is the one kept in the map. Unadvise or
        // FinalRelease gives it back, so no further AddRef is needed.
        IUnknown* events = nullptr;
        if (sink == nullptr || FAILED(sink->QueryInterface(DIID_IPYRHALEvents, reinterpret_cast<void**>(&events)))) {
            return CONNECT_E_CANNOTCONNECT;
        }
        *cookie = m_nextCookie++;
        m_sinks.emplace(*cookie, events);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Unadvise(DWORD cookie) override
    {
        auto it = m_sinks.find(cookie);
        if (it == m_sinks.end()) return CONNECT_E_NOCONNECTION;
        it->second->Release();
        m_sinks.erase(it);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE EnumConnections(IEnumConnections** connections) override
    {
        CComObject<CEnumSinks>* made = nullptr;
        CComObject<CEnumSinks>::CreateInstance(&made);
        for (auto& [cookie, sink] : m_sinks) made->Add(sink, cookie);
        made->AddRef();
        *connections = made;
        return S_OK;
    }

private:
    // Step 1 serves calls until WhichStep reports one held back, step 2 lets calls in for the
    // given time. A WhichStep arriving in step 1 with no earlier holds raises g_heldBack to 1 and,
    // when it runs in step 2, answers 2 + 10 * 1 = 12.
    static HRESULT HoldThenLetIn(const VARIANT* in)
    {
        if (in == nullptr || in->vt != VT_I4) return E_INVALIDARG;
        // When this call is itself to wait, it must leave before touching g_step, which belongs to
        // the call already running.
        if (platform::com::PostponeCallInsideAnother(false)) return S_OK;
        const LONG heldBefore = g_heldBack;
        g_step = 1;
        ServeCallsUntil([heldBefore] { return g_heldBack > heldBefore; }, 10000);
        // Set before calls are let in, so that one served at once already sees step 2.
        g_step = 2;
        platform::com::PostponeCallInsideAnother(true);
        // The condition never holds, so this step always lasts the full time asked for.
        ServeCallsUntil([] { return false; }, static_cast<DWORD>(in->lVal));
        g_step = 0;
        return S_OK;
    }
    static HRESULT WhichStep(VARIANT* out)
    {
        if (out == nullptr) return E_POINTER;
        // A held-back run only counts itself and leaves the output alone.
        if (platform::com::PostponeCallInsideAnother(false)) {
            ++g_heldBack;
            return S_OK;
        }
        VariantClear(out);
        Set(out, VT_I4, static_cast<ULONG>(g_step + 10 * g_heldBack));
        return S_OK;
    }

    // Changes the value a by-reference buffer refers to, in place.
    static HRESULT ChangeReferent(VARIANT* in)
    {
        if (in == nullptr) return E_POINTER;
        switch (in->vt) {
        case VT_BYREF | VT_I4: *in->plVal *= 2; return S_OK;
        case VT_BYREF | VT_BSTR: {
            // The text is copied out before the old string is freed. "ab" becomes "abab", and a
            // null string becomes an allocated empty one.
            std::u16string twice = *in->pbstrVal != nullptr ? std::u16string(*in->pbstrVal) : std::u16string();
            twice += twice;
            SysFreeString(*in->pbstrVal);
            *in->pbstrVal = SysAllocString(twice.c_str());
            return S_OK;
        }
        case VT_BYREF | VT_VARIANT:
            // Frees whatever the inner variant owned before its type is overwritten.
            VariantClear(in->pvarVal);
            in->pvarVal->vt = VT_R8;
            in->pvarVal->dblVal = 0.25;
            return S_OK;
        default: return E_INVALIDARG;
        }
    }

    bool Reports(LONG code, BSTR* text, VARIANT* out)
    {
        // The range test relies on the reporting codes being consecutive, 0x5000 to 0x5008. A new
        // one needs a case below and a place inside that range. False sends the call on to the
        // echo in Control, which also happens when there is no output buffer.
        if (code < kSampleCallerProcess || code > kSampleOnMainThread || out == nullptr) return false;
        VariantClear(out);
        switch (code) {
        case kSampleCallerProcess: Set(out, VT_UI4, platform::com::CallingProcessId()); break;
        case kSampleServerProcess: Set(out, VT_UI4, GetCurrentProcessId()); break;
        case kSampleLiveObjects: Set(out, VT_I4, static_cast<ULONG>(g_liveObjects)); break;
        case kSampleControlCount: Set(out, VT_I4, static_cast<ULONG>(g_controlCalls)); break;
        case kSampleSecurity: Set(out, VT_I4, platform::com::RecordedComSecurity().authnLevel); break;
        case kSampleSinkCount: Set(out, VT_I4, static_cast<ULONG>(m_sinks.size())); break;
        case kSampleBadOutType: {
            // A reference to the server's own memory, not to the copy the
            // call was given: it cannot go back.
            static LONG own = 5;
            out->vt = VT_BYREF | VT_I4;
            out->plVal = &own;
            break;
        }
        case kSampleOnMainThread:
            out->vt = VT_BOOL;
            out->boolVal = GetCurrentThreadId() == g_mainThread ? VARIANT_TRUE : VARIANT_FALSE;
            break;
        case kSampleLastRead:
            // The caller frees what it receives, so it gets copies and the remembered strings stay
            // with the object.
            if (text != nullptr) *text = CopyOf(m_lastRaster);
            out->vt = VT_BSTR;
            out->bstrVal = CopyOf(m_lastMetadata);
            break;
        default: return false;
        }
        return true;
    }
    // Writes the four bytes all the 32-bit members of the union share, so it suits VT_I4 and
    // VT_UI4 alike. It frees nothing: the old value must be cleared first.
    static void Set(VARIANT* out, VARTYPE vt, ULONG value)
    {
        out->vt = vt;
        out->ulVal = value;
    }

    std::map<DWORD, IUnknown*> m_sinks;
    // Starts at 1 because Advise uses 0 for a connection that was not made.
    DWORD m_nextCookie = 1;
    BSTR m_lastRaster = nullptr;
    BSTR m_lastMetadata = nullptr;
};

// Serves until WM_QUIT; ends idle when no object came for a while.
int RunMessageLoop()
{
    for (;;) {
        MSG msg;
        // The queue is emptied before waiting, since the wait wakes for new input and could sleep
        // on a message already seen but left behind.
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) return static_cast<int>(msg.wParam);
            DispatchMessageW(&msg);
        }
        // A timeout of 20 s ends the server only when nothing holds a process reference. With a
        // live object it simply waits again.
        const DWORD woke = MsgWaitForMultipleObjects(0, nullptr, FALSE, 20000, QS_ALLINPUT);
        if (woke == WAIT_TIMEOUT && platform::com::ServerProcessReferences() == 0) return 0;
    }
}

// Each setup failure has its own exit code, 4 to 6, which tells a launcher how far the server got.
int Serve()
{
    if (FAILED(CoInitialize(nullptr))) return 4;
    // Has to come before the class is registered, so that the settings apply to the first call
    // that arrives.
    CoInitializeSecurity(nullptr, -1, nullptr, nullptr, RPC_C_AUTHN_LEVEL_PKT, RPC_C_IMP_LEVEL_IMPERSONATE, nullptr,
                         EOAC_NONE, nullptr);
    g_mainThread = GetCurrentThreadId();
    IUnknown* factory = nullptr;
    if (FAILED(CComClassFactory<CSampleHal>::CreateClassObject(IID_IUnknown, reinterpret_cast<void**>(&factory)))) {
        return 5;
    }
    DWORD cookie = 0;
    // Registered suspended: no client gets in until CoResumeClassObjects, when the setup is
    // complete.
    if (FAILED(CoRegisterClassObject(CLSID_SampleLocalHal, factory, CLSCTX_LOCAL_SERVER,
                                     REGCLS_MULTIPLEUSE | REGCLS_SUSPENDED, &cookie))) {
        return 6;
    }
    // The registration holds its own reference to the factory until it is revoked.
    factory->Release();
    CoResumeClassObjects();
    const int code = RunMessageLoop();
    CoRevokeClassObject(cookie);
    CoUninitialize();
    return code;
}

// A created object is never released here: the endless sleep keeps the reference until the process
// is killed. Exit code 7 means the object could not be created.
int RunClient()
{
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    IPYRHAL* hal = nullptr;
    if (FAILED(CoCreateInstance(CLSID_SampleLocalHal, nullptr, CLSCTX_LOCAL_SERVER, IID_IPYRHAL,
                                reinterpret_cast<void**>(&hal)))) {
        return 7;
    }
    for (;;) Sleep(INFINITE);
}

}  // namespace

int main(int argc, char** argv)
{
    // The mode counts only when another argument follows it. Started with "-Embedding" alone argc
    // is 2, so that switch is not taken for a mode and the class is served. An unknown mode serves
    // too.
    const std::string mode = argc > 2 ? argv[1] : "";
    if (mode == "exit") return 3;
    if (mode == "idle") {
        Sleep(5000);
        return 0;
    }
    if (mode == "client") return RunClient();
    return Serve();
}
