// Class objects the process registered itself (CoRegisterClassObject). A
// registration for CLSCTX_LOCAL_SERVER also serves other processes: while
// it is not suspended its endpoint is published in the system root, and
// requests of clients run on the thread that registered it.
#include <cstdlib>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/base/mutex.h"
#include "platform/base/win_errors.h"
#include "platform/com/activation.h"
#include "platform/com/apartments.h"
#include "platform/com/class_object_routes.h"
#include "platform/com/local_servers.h"
#include "platform/com/marshal/apartment_calls.h"
#include "platform/com/marshal/endpoint.h"

namespace {

using platform::com::marshal::Endpoint;

struct Registration {
    DWORD cookie;
    CLSID clsid;
    IUnknown* classObject;  // one reference, released at revocation
    DWORD contexts;
    DWORD flags;
    bool suspended;
    bool used;                           // a single-use registration that served its one request
    bool localServer;                    // registered for CLSCTX_LOCAL_SERVER
    DWORD apartment;                     // where requests of other processes run
    std::shared_ptr<Endpoint> endpoint;  // published while resumed
};

struct RegisteredClasses {
    // Guards the registered class objects and the next cookie; held only to look one up, add or remove it; a class
    // object is called without it.
    platform::Mutex lock;
    std::vector<Registration> entries J82_GUARDED_BY(lock);
    DWORD nextCookie J82_GUARDED_BY(lock) = 1;
};

RegisteredClasses& Registered()
{
    static auto* table = new RegisteredClasses();
    return *table;
}

DWORD ServedContexts(DWORD context, DWORD flags)
{
    DWORD served = context;
    if ((flags & REGCLS_MULTIPLEUSE) != 0 && (context & CLSCTX_LOCAL_SERVER) != 0) served |= CLSCTX_INPROC_SERVER;
    return served;
}

// At process end the endpoints go (their threads are not waited for).
void WithdrawEndpointsAtExit()
{
    RegisteredClasses& table = Registered();
    platform::MutexLock guard(table.lock);
    for (Registration& r : table.entries) {
        if (r.endpoint) r.endpoint->RemoveFile();
    }
}

// Publishes the endpoints of the resumed local-server registrations that
// have none; the table's lock is held.
void PublishResumedEndpoints(RegisteredClasses& table) J82_REQUIRES(table.lock)
{
    static std::once_flag atExit;
    std::call_once(atExit, [] { std::atexit(WithdrawEndpointsAtExit); });
    for (Registration& r : table.entries) {
        if (!r.localServer || r.suspended || r.used || r.endpoint) continue;
        r.endpoint = Endpoint::Publish(r.clsid);
    }
}

// Registration usable by another process; the table's lock is held.
Registration* FindLocalServer(RegisteredClasses& table, REFCLSID clsid) J82_REQUIRES(table.lock)
{
    for (Registration& r : table.entries) {
        if (IsEqualCLSID(r.clsid, clsid) && r.localServer && !r.suspended && !r.used) return &r;
    }
    return nullptr;
}

}  // namespace

HRESULT CoRegisterClassObject(REFCLSID clsid, IUnknown* classObject, DWORD context, DWORD flags, LPDWORD cookie)
{
    if (classObject == nullptr || cookie == nullptr) return E_INVALIDARG;
    *cookie = 0;
    if (!platform::com::ThreadHasApartment()) return CO_E_NOTINITIALIZED;
    const bool localServer = (context & CLSCTX_LOCAL_SERVER) != 0;
    const DWORD apartment = localServer ? platform::com::marshal::CurrentApartmentTarget() : 0;
    classObject->AddRef();
    RegisteredClasses& table = Registered();
    platform::MutexLock guard(table.lock);
    const DWORD assigned = table.nextCookie++;
    table.entries.push_back(Registration{assigned, clsid, classObject, ServedContexts(context, flags), flags,
                                         (flags & REGCLS_SUSPENDED) != 0, false, localServer, apartment, nullptr});
    PublishResumedEndpoints(table);
    *cookie = assigned;
    return S_OK;
}

HRESULT CoRevokeClassObject(DWORD cookie)
{
    IUnknown* released = nullptr;
    std::shared_ptr<Endpoint> endpoint;
    {
        RegisteredClasses& table = Registered();
        platform::MutexLock guard(table.lock);
        for (auto it = table.entries.begin(); it != table.entries.end(); ++it) {
            if (it->cookie != cookie) continue;
            released = it->classObject;
            endpoint = std::move(it->endpoint);
            table.entries.erase(it);
            break;
        }
    }
    if (released == nullptr) return CO_E_OBJNOTREG;
    endpoint.reset();
    released->Release();
    return S_OK;
}

HRESULT CoResumeClassObjects()
{
    RegisteredClasses& table = Registered();
    platform::MutexLock guard(table.lock);
    for (Registration& r : table.entries) r.suspended = false;
    platform::com::ServerProcessResumed();
    PublishResumedEndpoints(table);
    return S_OK;
}

HRESULT CoSuspendClassObjects()
{
    std::vector<std::shared_ptr<Endpoint>> withdrawn;
    {
        RegisteredClasses& table = Registered();
        platform::MutexLock guard(table.lock);
        for (Registration& r : table.entries) {
            if (!r.localServer) continue;
            r.suspended = true;
            if (r.endpoint) withdrawn.push_back(std::move(r.endpoint));
        }
    }
    return S_OK;
}

namespace platform::com {

HRESULT RegisteredClassObject(REFCLSID clsid, DWORD context, REFIID iid, void** object)
{
    IUnknown* found = nullptr;
    {
        RegisteredClasses& table = Registered();
        platform::MutexLock guard(table.lock);
        for (Registration& r : table.entries) {
            if (!IsEqualCLSID(r.clsid, clsid) || r.suspended || r.used || (r.contexts & context) == 0) continue;
            if ((r.flags & (REGCLS_MULTIPLEUSE | REGCLS_MULTI_SEPARATE)) == 0) r.used = true;
            found = r.classObject;
            found->AddRef();
            break;
        }
    }
    if (found == nullptr) return REGDB_E_CLASSNOTREG;
    const HRESULT hr = found->QueryInterface(iid, object);
    found->Release();
    return hr;
}

bool LocalServerApartment(REFCLSID clsid, DWORD& apartment)
{
    RegisteredClasses& table = Registered();
    platform::MutexLock guard(table.lock);
    const Registration* r = FindLocalServer(table, clsid);
    if (r == nullptr) return false;
    apartment = r->apartment;
    return true;
}

HRESULT LocalServerClassObjectForPeer(REFCLSID clsid, REFIID iid, void** object)
{
    *object = nullptr;
    IUnknown* found = nullptr;
    std::shared_ptr<Endpoint> withdrawn;
    {
        RegisteredClasses& table = Registered();
        platform::MutexLock guard(table.lock);
        Registration* r = FindLocalServer(table, clsid);
        if (r == nullptr) return CO_E_SERVER_STOPPING;
        if ((r->flags & (REGCLS_MULTIPLEUSE | REGCLS_MULTI_SEPARATE)) == 0) {
            r->used = true;  // served its one client: the next one starts a server of its own
            withdrawn = std::move(r->endpoint);
        }
        found = r->classObject;
        found->AddRef();
    }
    const HRESULT hr = found->QueryInterface(iid, object);
    found->Release();
    return hr;
}

}  // namespace platform::com
