// IClassFactory across processes. CreateInstance hands the new object out
// as the interface asked for; an outer object cannot cross (aggregation
// needs both in one process). LockServer locks of a peer are undone when
// its connection closes.
#include "platform/com/class_factory.h"
#include "platform/com/local_servers.h"
#include "platform/com/marshal/interface_marshallers.h"
#include "platform/com/marshal/proxy_base.h"

namespace platform::com::marshal {

namespace {

enum ClassFactoryMethod : std::uint16_t { kCreateInstance = 3, kLockServer = 4 };

class ClassFactoryProxy : public ProxyBase<IClassFactory> {
public:
    using ProxyBase::ProxyBase;

    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** object) override
    {
        if (object == nullptr) return E_POINTER;
        *object = nullptr;
        if (outer != nullptr) return CLASS_E_NOAGGREGATION;
        if (FindMarshaller(iid) == nullptr) return E_NOINTERFACE;
        ProxyCall call = Begin(kCreateInstance);
        call.Args().Guid(iid);
        HRESULT hr = call.Invoke();
        if (FAILED(hr)) return hr;
        hr = call.Result();
        void* made = nullptr;
        if (SUCCEEDED(hr) && !Peer().ReadObject(call.Results(), iid, &made)) return call.Refuse();
        if (!call.Finished()) {
            if (made != nullptr) static_cast<IUnknown*>(made)->Release();
            return call.Refuse();
        }
        *object = made;
        return hr;
    }

    HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override
    {
        ProxyCall call = Begin(kLockServer);
        call.Args().I32(lock != FALSE ? 1 : 0);
        HRESULT hr = call.Invoke();
        if (FAILED(hr)) return hr;
        hr = call.Result();
        return call.Finished() ? hr : call.Refuse();
    }

protected:
    bool Answers(REFIID iid) const override { return IsEqualIID(iid, IID_IClassFactory); }
};

bool ClassFactoryStub(IUnknown* object, std::uint16_t method, WireReader& in, WireWriter& out, Connection& connection)
{
    auto* factory = static_cast<IClassFactory*>(object);
    switch (method) {
    case kQueryInterfaceMethod: return StubQueryInterface(object, in, out, connection);
    case kCreateInstance: {
        const IID iid = in.Guid();
        if (!in.Complete()) return false;
        if (FindMarshaller(iid) == nullptr) {
            out.I32(E_NOINTERFACE);
            return true;
        }
        void* made = nullptr;
        HRESULT hr = factory->CreateInstance(nullptr, iid, &made);
        // A local server whose last object went while this one was being
        // made is on its way out, and the new object would go with it: the
        // client is told so and starts over with a new server. Looked at
        // once the object holds the server, so no last release comes between.
        if (SUCCEEDED(hr) && ServerProcessStopping()) {
            if (made != nullptr) static_cast<IUnknown*>(made)->Release();
            made = nullptr;
            hr = CO_E_SERVER_STOPPING;
        }
        out.I32(hr);
        if (SUCCEEDED(hr)) {
            connection.WriteObject(out, static_cast<IUnknown*>(made), iid);
            if (made != nullptr) static_cast<IUnknown*>(made)->Release();
        }
        return true;
    }
    case kLockServer: {
        const std::int32_t lock = in.I32();
        if (!in.Complete() || (lock != 0 && lock != 1)) return false;
        const HRESULT hr = factory->LockServer(lock != 0 ? TRUE : FALSE);
        if (SUCCEEDED(hr)) connection.CountServerLock(object, lock != 0);
        out.I32(hr);
        return true;
    }
    default: return false;
    }
}

IUnknown* MakeClassFactoryProxy(std::shared_ptr<Connection> connection, std::uint64_t objectId)
{
    return new ClassFactoryProxy(std::move(connection), objectId);
}

}  // namespace

const InterfaceMarshaller kClassFactoryMarshaller = {&IID_IClassFactory, MakeClassFactoryProxy, ClassFactoryStub};

}  // namespace platform::com::marshal
