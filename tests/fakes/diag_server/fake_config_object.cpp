/*
 * Answers configuration queries from tables that the tests fill in the process-wide State. The
 * counted calls, such as GetLevel or Advise, first pass through EnterCall, which may hold or fail
 * them before the object does its own work. The object remembers the names set on it and its
 * connected sinks under m_lock; a lookup copies the names out and then searches State under that
 * state's own lock. The two locks are taken one after the other here, never together, so no order
 * between them has to be kept. Sinks are released with neither lock held.
 */
#include "tests/fakes/diag_server/fake_config_object.h"

#include <algorithm>

#include "platform/base/mutex.h"
#include "tests/fakes/diag_server/fake_categories.h"
#include "tests/fakes/diag_server/fake_diag_state.h"

using fake_diag::Call;
using fake_diag::EnterCall;
using fake_diag::TheState;

namespace {

// A null BSTR is a legal empty string, so it becomes empty text. SysStringLen reads the stored
// length, which keeps embedded null characters.
std::u16string TextOf(BSTR text)
{
    return text != nullptr ? std::u16string(text, SysStringLen(text)) : std::u16string();
}

}  // namespace

// Lists the object by plain pointer, without a reference, so the list cannot keep it alive.
// LiveObjects counts these entries until FinalRelease removes them.
HRESULT CFakeDiagConfig::FinalConstruct()
{
    fake_diag::State& s = TheState();
    platform::MutexLock guard(s.lock);
    s.objects.push_back(this);
    return S_OK;
}

// A client may drop the object without calling Unadvise, so the sinks still connected are given up
// here. The connection counter falls by their number: with two left over and a counter of 5, it
// becomes 3.
void CFakeDiagConfig::FinalRelease()
{
    {
        fake_diag::State& s = TheState();
        platform::MutexLock guard(s.lock);
        s.objects.erase(std::remove(s.objects.begin(), s.objects.end(), this), s.objects.end());
    }
    std::map<DWORD, IDispatch*> sinks;
    {
        platform::MutexLock guard(m_lock);
        sinks.swap(m_sinks);
    }
    if (!sinks.empty()) {
        fake_diag::State& s = TheState();
        platform::MutexLock guard(s.lock);
        s.connections -= static_cast<LONG>(sinks.size());
    }
    // Release can run the sink's own code, which may call back into the server, so it happens
    // after both locks are let go.
    for (auto& entry : sinks) entry.second->Release();
}

HRESULT CFakeDiagConfig::GetTypeInfoCount(UINT* count)
{
    // A count of zero tells callers that there is no type information, which agrees with
    // GetTypeInfo answering E_NOTIMPL.
    if (count == nullptr) return E_POINTER;
    *count = 0;
    return S_OK;
}

HRESULT CFakeDiagConfig::GetTypeInfo(UINT, LCID, ITypeInfo** typeInfo)
{
    if (typeInfo != nullptr) *typeInfo = nullptr;
    return E_NOTIMPL;
}

HRESULT CFakeDiagConfig::GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) { return E_NOTIMPL; }

HRESULT CFakeDiagConfig::Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*)
{
    return E_NOTIMPL;
}

// Searches by application first and category second, the same key order that SetLevel writes.
// After SetLevel(u"App", u"Net", 3), an object whose application is "App" gets 3 for "Net" and 0
// for a category that was not set. A null category is looked up as the empty name.
LONG CFakeDiagConfig::LevelOf(BSTR category)
{
    std::u16string application;
    {
        platform::MutexLock guard(m_lock);
        application = m_application;
    }
    fake_diag::State& s = TheState();
    platform::MutexLock guard(s.lock);
    auto it = s.levels.find({application, TextOf(category)});
    return it == s.levels.end() ? 0 : it->second;
}

HRESULT CFakeDiagConfig::QueryLevel(BSTR category, LONG* level)
{
    // This comes before the pointer check, so a call with a null pointer is still counted and can
    // still be held or failed. On failure *level is left as it was.
    const HRESULT hr = EnterCall(Call::QueryLevel);
    if (FAILED(hr)) return hr;
    if (level == nullptr) return E_POINTER;
    *level = LevelOf(category);
    return S_OK;
}

// Gives the same answer as QueryLevel but is counted, blocked and failed under its own Call value.
HRESULT CFakeDiagConfig::GetLevel(BSTR category, LONG* level)
{
    const HRESULT hr = EnterCall(Call::GetLevel);
    if (FAILED(hr)) return hr;
    if (level == nullptr) return E_POINTER;
    *level = LevelOf(category);
    return S_OK;
}

// Keeps the name twice: on the object, where it is half of the GetEmitterPath key, and in State,
// where LastCompany can read it even after the object is gone. An injected failure changes
// neither.
HRESULT CFakeDiagConfig::SetCompany(BSTR company)
{
    const HRESULT hr = EnterCall(Call::SetCompany);
    if (FAILED(hr)) return hr;
    {
        platform::MutexLock guard(m_lock);
        m_company = TextOf(company);
    }
    fake_diag::State& s = TheState();
    platform::MutexLock guard(s.lock);
    s.lastCompany = TextOf(company);
    return S_OK;
}

HRESULT CFakeDiagConfig::SetApplication(BSTR application)
{
    const HRESULT hr = EnterCall(Call::SetApplication);
    if (FAILED(hr)) return hr;
    platform::MutexLock guard(m_lock);
    m_application = TextOf(application);
    return S_OK;
}

// Also changes the object's application, so later GetLevel and GetEmitterPath calls use this name,
// even if creating the list fails. An application without configured categories gives an empty
// list, not an error.
HRESULT CFakeDiagConfig::GetCategories(BSTR application, IDispatch** categories)
{
    const HRESULT hr = EnterCall(Call::GetCategories);
    if (FAILED(hr)) return hr;
    if (categories == nullptr) return E_POINTER;
    *categories = nullptr;
    const std::u16string name = TextOf(application);
    {
        platform::MutexLock guard(m_lock);
        m_application = name;
    }
    std::vector<std::u16string> names;
    {
        fake_diag::State& s = TheState();
        platform::MutexLock guard(s.lock);
        auto it = s.categories.find(name);
        if (it != s.categories.end()) names = it->second;
    }
    CComObject<CFakeCategories>* list = nullptr;
    // CreateInstance returns an object with a reference count of zero; the QueryInterface below
    // takes the first reference, which belongs to the caller.
    const HRESULT made = CComObject<CFakeCategories>::CreateInstance(&list);
    if (FAILED(made)) return made;
    list->SetNames(std::move(names));
    return list->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(categories));
}

// A pair that is not configured succeeds with an allocated empty string, so a null *path on return
// from the allocation means only that memory ran out. The caller owns the string and frees it with
// SysFreeString.
HRESULT CFakeDiagConfig::GetEmitterPath(BSTR* path)
{
    const HRESULT hr = EnterCall(Call::GetEmitterPath);
    if (FAILED(hr)) return hr;
    if (path == nullptr) return E_POINTER;
    std::pair<std::u16string, std::u16string> key;
    {
        platform::MutexLock guard(m_lock);
        // Both names are read under one lock, so the key cannot mix values from before and after
        // another thread's change.
        key = {m_company, m_application};
    }
    std::u16string found;
    {
        fake_diag::State& s = TheState();
        platform::MutexLock guard(s.lock);
        auto it = s.emitterPaths.find(key);
        if (it != s.emitterPaths.end()) found = it->second;
    }
    *path = SysAllocStringLen(found.data(), static_cast<UINT>(found.size()));
    return *path != nullptr ? S_OK : E_OUTOFMEMORY;
}

HRESULT CFakeDiagConfig::EnumConnectionPoints(IEnumConnectionPoints** points)
{
    if (points != nullptr) *points = nullptr;
    return E_NOTIMPL;
}

HRESULT CFakeDiagConfig::FindConnectionPoint(REFIID iid, IConnectionPoint** point)
{
    if (point == nullptr) return E_POINTER;
    *point = nullptr;
    if (!IsEqualIID(iid, DIID__ILumDiagConfigEvents)) return CONNECT_E_NOCONNECTION;
    // The point is a member, and its AddRef goes to the server object, so a client holding only
    // the point keeps the whole object alive.
    m_point.AddRef();
    *point = &m_point;
    return S_OK;
}

std::vector<IDispatch*> CFakeDiagConfig::TakeSinks()
{
    platform::MutexLock guard(m_lock);
    std::vector<IDispatch*> sinks;
    for (auto& entry : m_sinks) {
        // The reference is taken while the lock is held; otherwise an Unadvise on another thread
        // could release the sink between the copy and its use. The caller must release each
        // pointer.
        entry.second->AddRef();
        sinks.push_back(entry.second);
    }
    return sinks;
}

// Answers only for the point's own interfaces. The server's other interfaces are reached through
// GetConnectionPointContainer.
HRESULT CFakeDiagConfig::EventsPoint::QueryInterface(REFIID iid, void** object)
{
    if (object == nullptr) return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IConnectionPoint)) {
        AddRef();
        *object = static_cast<IConnectionPoint*>(this);
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

HRESULT CFakeDiagConfig::EventsPoint::GetConnectionInterface(IID* iid)
{
    if (iid == nullptr) return E_POINTER;
    *iid = DIID__ILumDiagConfigEvents;
    return S_OK;
}

HRESULT CFakeDiagConfig::EventsPoint::GetConnectionPointContainer(IConnectionPointContainer** container)
{
    if (container == nullptr) return E_POINTER;
    *container = static_cast<IConnectionPointContainer*>(m_owner);
    (*container)->AddRef();
    return S_OK;
}

// The cookie is zeroed before EnterCall, so an injected failure also leaves 0 there. The reference
// from the sink's QueryInterface is kept in m_sinks until Unadvise or FinalRelease gives it up.
// Connecting the same sink twice makes two entries with separate cookies.
HRESULT CFakeDiagConfig::EventsPoint::Advise(IUnknown* sink, DWORD* cookie)
{
    if (cookie != nullptr) *cookie = 0;
    const HRESULT hr = EnterCall(Call::Advise);
    if (FAILED(hr)) return hr;
    if (sink == nullptr || cookie == nullptr) return E_POINTER;
    void* events = nullptr;
    if (FAILED(sink->QueryInterface(DIID__ILumDiagConfigEvents, &events)) || events == nullptr) {
        return CONNECT_E_CANNOTCONNECT;
    }
    {
        platform::MutexLock guard(m_owner->m_lock);
        *cookie = m_owner->m_nextCookie++;
        m_owner->m_sinks.emplace(*cookie, static_cast<IDispatch*>(events));
    }
    fake_diag::State& s = TheState();
    platform::MutexLock guard(s.lock);
    ++s.connections;
    return S_OK;
}

HRESULT CFakeDiagConfig::EventsPoint::Unadvise(DWORD cookie)
{
    const HRESULT hr = EnterCall(Call::Unadvise);
    if (FAILED(hr)) return hr;
    IDispatch* sink = nullptr;
    {
        platform::MutexLock guard(m_owner->m_lock);
        auto it = m_owner->m_sinks.find(cookie);
        // An unknown or already used cookie leaves the connection counter alone. Finding and
        // erasing under one lock lets only one of two racing calls with the same cookie succeed.
        if (it == m_owner->m_sinks.end()) return CONNECT_E_NOCONNECTION;
        sink = it->second;
        m_owner->m_sinks.erase(it);
    }
    {
        fake_diag::State& s = TheState();
        platform::MutexLock guard(s.lock);
        --s.connections;
    }
    sink->Release();
    return S_OK;
}

// Gives a snapshot: later Advise and Unadvise calls do not alter the list. This call skips
// EnterCall, so it is not counted and cannot be failed by a script.
HRESULT CFakeDiagConfig::EventsPoint::EnumConnections(IEnumConnections** connections)
{
    if (connections == nullptr) return E_POINTER;
    *connections = nullptr;
    std::vector<CONNECTDATA> list;
    {
        platform::MutexLock guard(m_owner->m_lock);
        for (auto& entry : m_owner->m_sinks) {
            entry.second->AddRef();
            list.push_back(CONNECTDATA{entry.second, entry.first});
        }
    }
    CComObject<CFakeEnumConnections>* made = nullptr;
    const HRESULT hr = CComObject<CFakeEnumConnections>::CreateInstance(&made);
    if (FAILED(hr)) {
        // Without an enumerator to take the list, the references added above must be given back
        // here.
        for (CONNECTDATA& c : list) c.pUnk->Release();
        return hr;
    }
    made->SetConnections(std::move(list));
    made->AddRef();
    *connections = made;
    return S_OK;
}
