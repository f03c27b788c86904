// Class objects the process registered itself (CoRegisterClassObject).
#include <mutex>
#include <vector>

#include "platform/base/win_errors.h"
#include "platform/com/activation.h"
#include "platform/com/apartments.h"
#include "platform/com/class_object_routes.h"

namespace {

// One successful CoRegisterClassObject call. Registering a class twice makes two entries with
// their own cookies, and a lookup takes the first that fits.
struct Registration {
    DWORD cookie;
    CLSID clsid;
    IUnknown* classObject;  // one reference, released at revocation
    // What ServedContexts worked out, which may be more than the caller passed.
    DWORD contexts;
    DWORD flags;
    bool suspended;
    bool used;  // a single-use registration that served its one request
};

// The lock guards entries and nextCookie. It is not recursive, so Release and QueryInterface on
// class objects are called after it is given up: they may come back into these functions.
struct RegisteredClasses {
    std::mutex lock;
    std::vector<Registration> entries;
    // Starts at 1 because a failed registration leaves the caller's cookie at 0.
    DWORD nextCookie = 1;
};

RegisteredClasses& Registered()
{
    // Not destroyed at exit, so calls made late in shutdown still find the table.
    static auto* table = new RegisteredClasses();
    return *table;
}

DWORD ServedContexts(DWORD context, DWORD flags)
{
    DWORD served = context;
    // A multiple-use local server also serves its own process: CLSCTX_LOCAL_SERVER (4) becomes 5.
    if ((flags & REGCLS_MULTIPLEUSE) != 0 && (context & CLSCTX_LOCAL_SERVER) != 0) served |= CLSCTX_INPROC_SERVER;
    return served;
}

}  // namespace

HRESULT CoRegisterClassObject(REFCLSID clsid, IUnknown* classObject, DWORD context, DWORD flags, LPDWORD cookie)
{
    if (classObject == nullptr || cookie == nullptr) return E_INVALIDARG;
    *cookie = 0;
    if (!platform::com::ThreadHasApartment()) return CO_E_NOTINITIALIZED;
    classObject->AddRef();
    RegisteredClasses& table = Registered();
    std::lock_guard<std::mutex> guard(table.lock);
    const DWORD assigned = table.nextCookie++;
    table.entries.push_back(Registration{assigned, clsid, classObject, ServedContexts(context, flags), flags,
                                         (flags & REGCLS_SUSPENDED) != 0, false});
    *cookie = assigned;
    return S_OK;
}

HRESULT CoRevokeClassObject(DWORD cookie)
{
    IUnknown* released = nullptr;
    {
        RegisteredClasses& table = Registered();
        std::lock_guard<std::mutex> guard(table.lock);
        for (auto it = table.entries.begin(); it != table.entries.end(); ++it) {
            if (it->cookie != cookie) continue;
            released = it->classObject;
            table.entries.erase(it);
            break;
        }
    }
    // Also the result for a cookie that was already revoked.
    if (released == nullptr) return CO_E_OBJNOTREG;
    released->Release();
    return S_OK;
}

HRESULT CoResumeClassObjects()
{
    RegisteredClasses& table = Registered();
    std::lock_guard<std::mutex> guard(table.lock);
    for (Registration& r : table.entries) r.suspended = false;
    return S_OK;
}

namespace platform::com {

HRESULT RegisteredClassObject(REFCLSID clsid, DWORD context, REFIID iid, void** object)
{
    IUnknown* found = nullptr;
    {
        RegisteredClasses& table = Registered();
        std::lock_guard<std::mutex> guard(table.lock);
        for (Registration& r : table.entries) {
            if (!IsEqualCLSID(r.clsid, clsid) || r.suspended || r.used || (r.contexts & context) == 0) continue;
            // Neither flag set means single use. Marked under the lock so that two threads cannot
            // both get it; the entry stays until it is revoked.
            if ((r.flags & (REGCLS_MULTIPLEUSE | REGCLS_MULTI_SEPARATE)) == 0) r.used = true;
            found = r.classObject;
            // Taken under the lock, this reference keeps the object alive if another thread
            // revokes it before QueryInterface runs.
            found->AddRef();
            break;
        }
    }
    if (found == nullptr) return REGDB_E_CLASSNOTREG;
    const HRESULT hr = found->QueryInterface(iid, object);
    found->Release();
    return hr;
}

}  // namespace platform::com
