// IConnectionPoint across processes. Advise passes the caller's sink: the
// sink stays an object of the caller, and the connection point holds a
// proxy of it (it may release it; calling it reaches the caller).
//
//   GetConnectionInterface       out: the IID
//   GetConnectionPointContainer  out: the container
//   Advise                       in: the sink (as IUnknown); out: u32 cookie
//   Unadvise                     in: u32 cookie
//   EnumConnections              out: the enumerator
#include "platform/com/connection_points.h"
#include "platform/com/marshal/interface_marshallers.h"
#include "platform/com/marshal/proxy_base.h"

namespace platform::com::marshal {

namespace {

// Vtable slots again, counted after IUnknown's three; the proxy and the stub below share them.
enum ConnectionPointMethod : std::uint16_t {
    kGetConnectionInterface = 3,
    kGetConnectionPointContainer = 4,
    kAdvise = 5,
    kUnadvise = 6,
    kEnumConnections = 7,
};

class ConnectionPointProxy : public ProxyBase<IConnectionPoint> {
public:
    using ProxyBase::ProxyBase;

    HRESULT STDMETHODCALLTYPE GetConnectionInterface(IID* iid) override
    {
        if (iid == nullptr) return E_POINTER;
        ProxyCall call = Begin(kGetConnectionInterface);
        HRESULT hr = call.Invoke();
        // A failure of the call itself ends here. The object's own HRESULT is taken afterwards
        // from Result(), and the values behind it are still read when that one is a failure.
        if (FAILED(hr)) return hr;
        hr = call.Result();
        const IID answered = call.Results().Guid();
        // The IID is stored only once the whole answer has been accepted, so a malformed one
        // leaves the caller's variable untouched.
        if (!call.Finished()) return call.Refuse();
        *iid = answered;
        return hr;
    }

    HRESULT STDMETHODCALLTYPE GetConnectionPointContainer(IConnectionPointContainer** container) override
    {
        if (container == nullptr) return E_POINTER;
        ProxyCall call = Begin(kGetConnectionPointContainer);
        return ObjectResult(call, IID_IConnectionPointContainer, container);
    }

    // The sink travels as an object reference and the cookie comes back as a plain number. That
    // number is the one the remote connection point gave out, and Unadvise sends it back
    // unchanged.
    HRESULT STDMETHODCALLTYPE Advise(IUnknown* sink, DWORD* cookie) override
    {
        if (cookie == nullptr) return E_POINTER;
        *cookie = 0;
        // Tested after the cookie is cleared, so a caller that passes no sink still gets cookie 0.
        if (sink == nullptr) return E_POINTER;
        ProxyCall call = Begin(kAdvise);
        HRESULT hr = Peer().WriteObject(call.Args(), sink, IID_IUnknown);
        // If the sink cannot be written, the method returns before Invoke and the connection point
        // is never asked.
        if (FAILED(hr)) return hr;
        hr = call.Invoke();
        if (FAILED(hr)) return hr;
        hr = call.Result();
        // The stub writes a cookie after every HRESULT, so it is read on failure too. If the
        // object refuses the sink and leaves the cookie alone, the answer is the error followed by
        // 0, and the caller gets both.
        const DWORD given = call.Results().U32();
        if (!call.Finished()) return call.Refuse();
        *cookie = given;
        return hr;
    }

    HRESULT STDMETHODCALLTYPE Unadvise(DWORD cookie) override
    {
        ProxyCall call = Begin(kUnadvise);
        call.Args().U32(cookie);
        HRESULT hr = call.Invoke();
        if (FAILED(hr)) return hr;
        hr = call.Result();
        // Unadvise has no results, so the answer must end right after the HRESULT.
        return call.Finished() ? hr : call.Refuse();
    }

    HRESULT STDMETHODCALLTYPE EnumConnections(IEnumConnections** connections) override
    {
        if (connections == nullptr) return E_POINTER;
        ProxyCall call = Begin(kEnumConnections);
        return ObjectResult(call, IID_IEnumConnections, connections);
    }

protected:
    bool Answers(REFIID iid) const override { return IsEqualIID(iid, IID_IConnectionPoint); }
};

bool ConnectionPointStub(IUnknown* object, std::uint16_t method, WireReader& in, WireWriter& out,
                         Connection& connection)
{
    auto* point = static_cast<IConnectionPoint*>(object);
    switch (method) {
    case kQueryInterfaceMethod: return StubQueryInterface(object, in, out, connection);
    case kGetConnectionInterface: {
        if (!in.Complete()) return false;
        // Zeroed because the IID is sent whatever the HRESULT; an object that fails without
        // setting it then sends GUID_NULL instead of indeterminate bytes.
        IID iid{};
        out.I32(point->GetConnectionInterface(&iid));
        out.Guid(iid);
        return true;
    }
    case kGetConnectionPointContainer: {
        if (!in.Complete()) return false;
        IConnectionPointContainer* container = nullptr;
        const HRESULT hr = point->GetConnectionPointContainer(&container);
        out.I32(hr);
        if (SUCCEEDED(hr)) connection.WriteObject(out, container, IID_IConnectionPointContainer);
        if (container != nullptr) container->Release();
        return true;
    }
    case kAdvise: {
        void* sink = nullptr;
        // Asks for IUnknown, the same interface the proxy's Advise wrote the sink as.
        if (!connection.ReadObject(in, IID_IUnknown, &sink)) return false;
        auto* unknown = static_cast<IUnknown*>(sink);
        if (!in.Complete()) {
            // The sink was already obtained when the request turns out malformed, so its reference
            // has to be dropped on this path as well.
            if (unknown != nullptr) unknown->Release();
            return false;
        }
        DWORD cookie = 0;
        out.I32(point->Advise(unknown, &cookie));
        out.U32(cookie);
        // Drops only the stub's own reference. A connection point that keeps the sink holds it by
        // a reference it took during Advise.
        if (unknown != nullptr) unknown->Release();
        return true;
    }
    case kUnadvise: {
        const DWORD cookie = in.U32();
        if (!in.Complete()) return false;
        out.I32(point->Unadvise(cookie));
        return true;
    }
    case kEnumConnections: {
        if (!in.Complete()) return false;
        IEnumConnections* connections = nullptr;
        const HRESULT hr = point->EnumConnections(&connections);
        out.I32(hr);
        if (SUCCEEDED(hr)) connection.WriteObject(out, connections, IID_IEnumConnections);
        // Releases the stub's reference after the write, on failure too if the object set the
        // pointer.
        if (connections != nullptr) connections->Release();
        return true;
    }
    default: return false;
    }
}

IUnknown* MakeConnectionPointProxy(std::shared_ptr<Connection> connection, std::uint64_t objectId)
{
    return new ConnectionPointProxy(std::move(connection), objectId);
}

}  // namespace

const InterfaceMarshaller kConnectionPointMarshaller = {&IID_IConnectionPoint, MakeConnectionPointProxy,
                                                        ConnectionPointStub};

}  // namespace platform::com::marshal
