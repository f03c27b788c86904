#include "platform/com/activation.h"

#include "platform/base/win_errors.h"
#include "platform/com/apartments.h"
#include "platform/com/class_factory.h"
#include "platform/com/class_object_routes.h"

namespace {

using Route = HRESULT (*)(REFCLSID, DWORD, REFIID, void**);

// How often CoCreateInstance starts over when a local server was on its way
// out (or went) while it made the object.
constexpr int kStoppingServerRetries = 3;

bool IsStoppingServer(HRESULT hr) { return hr == CO_E_SERVER_STOPPING || hr == RPC_E_DISCONNECTED; }

struct RouteEntry {
    DWORD contexts;  // the class contexts the route serves
    Route route;
};

const RouteEntry kRoutes[] = {
    {CLSCTX_INPROC_SERVER, platform::com::SystemClassObject},
    {CLSCTX_ALL, platform::com::RegisteredClassObject},
    {CLSCTX_INPROC_SERVER, platform::com::InprocServerClassObject},
    {CLSCTX_LOCAL_SERVER, platform::com::LocalServerClassObject},
};

}  // namespace

HRESULT CoGetClassObject(REFCLSID clsid, DWORD context, COSERVERINFO* serverInfo, REFIID iid, void** object)
{
    if (object == nullptr) return E_INVALIDARG;
    *object = nullptr;
    if (serverInfo != nullptr) return E_NOTIMPL;
    if (!platform::com::ThreadHasApartment()) return CO_E_NOTINITIALIZED;
    HRESULT failure = REGDB_E_CLASSNOTREG;
    for (const RouteEntry& entry : kRoutes) {
        if ((context & entry.contexts) == 0) continue;
        const HRESULT hr = entry.route(clsid, context, iid, object);
        if (SUCCEEDED(hr)) return hr;
        *object = nullptr;
        if (hr != REGDB_E_CLASSNOTREG && failure == REGDB_E_CLASSNOTREG) failure = hr;
    }
    return failure;
}

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid, void** object)
{
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    // A local server that was on its way out (or went) made nothing: the
    // next try reaches the server started after it.
    HRESULT hr = S_OK;
    for (int attempt = 0;; ++attempt) {
        void* found = nullptr;
        hr = CoGetClassObject(clsid, context, nullptr, IID_IClassFactory, &found);
        if (FAILED(hr)) break;
        auto* factory = static_cast<IClassFactory*>(found);
        hr = factory->CreateInstance(outer, iid, object);
        factory->Release();
        if (!IsStoppingServer(hr) || attempt == kStoppingServerRetries) break;
    }
    if (FAILED(hr)) *object = nullptr;
    return hr;
}

void CoFreeUnusedLibraries() { platform::com::FreeUnusedInprocServers(); }

void CoFreeUnusedLibrariesEx(DWORD, DWORD) { platform::com::FreeUnusedInprocServers(); }
