// IUnknown across processes: QueryInterface travels; AddRef and Release
// stay with the proxy, whose last Release gives its reference back.
#include "platform/com/marshal/interface_marshallers.h"
#include "platform/com/marshal/proxy_base.h"

namespace platform::com::marshal {

// Sends only the interface id; the reply is the HRESULT and, when that succeeded, the object
// reference, the order in which StubQueryInterface writes them. *object stays null on every
// failure.
HRESULT RemoteQueryInterface(Connection& connection, std::uint64_t objectId, REFIID iid, void** object)
{
    *object = nullptr;
    // No proxy could be made for an interface without a marshaller, so the answer is given without
    // a round trip.
    if (FindMarshaller(iid) == nullptr) return E_NOINTERFACE;
    ProxyCall call(connection, objectId, kQueryInterfaceMethod);
    call.Args().Guid(iid);
    HRESULT hr = call.Invoke();
    if (FAILED(hr)) return hr;
    hr = call.Result();
    void* found = nullptr;
    if (SUCCEEDED(hr) && !connection.ReadObject(call.Results(), iid, &found)) return call.Refuse();
    // Bytes left over refuse the reply even after a good reference, which has to be released
    // first.
    if (!call.Finished()) {
        if (found != nullptr) static_cast<IUnknown*>(found)->Release();
        return call.Refuse();
    }
    // A success with a null reference becomes a failure, so callers may rely on a non-null pointer
    // after success.
    if (SUCCEEDED(hr) && found == nullptr) return E_NOINTERFACE;
    *object = found;
    return hr;
}

// False means malformed arguments only; an interface that is refused is still an answered call,
// its HRESULT being the reply.
bool StubQueryInterface(IUnknown* object, WireReader& in, WireWriter& out, Connection& connection)
{
    const IID iid = in.Guid();
    if (!in.Complete()) return false;
    if (FindMarshaller(iid) == nullptr) {
        out.I32(E_NOINTERFACE);
        return true;
    }
    void* found = nullptr;
    const HRESULT hr = object->QueryInterface(iid, &found);
    if (FAILED(hr) || found == nullptr) {
        out.I32(FAILED(hr) ? hr : E_NOINTERFACE);
        return true;
    }
    out.I32(hr);
    connection.WriteObject(out, static_cast<IUnknown*>(found), iid);
    // Gives back the reference QueryInterface returned to this function.
    static_cast<IUnknown*>(found)->Release();
    return true;
}

namespace {

class UnknownProxy : public ProxyBase<IUnknown> {
public:
    using ProxyBase::ProxyBase;

protected:
    bool Answers(REFIID) const override { return false; }
};

bool UnknownStub(IUnknown* object, std::uint16_t method, WireReader& in, WireWriter& out, Connection& connection)
{
    return method == kQueryInterfaceMethod && StubQueryInterface(object, in, out, connection);
}

IUnknown* MakeUnknownProxy(std::shared_ptr<Connection> connection, std::uint64_t objectId)
{
    return new UnknownProxy(std::move(connection), objectId);
}

}  // namespace

const InterfaceMarshaller kUnknownMarshaller = {&IID_IUnknown, MakeUnknownProxy, UnknownStub};

}  // namespace platform::com::marshal
