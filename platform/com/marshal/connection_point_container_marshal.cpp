// IConnectionPointContainer across processes.
//
//   EnumConnectionPoints  out: the enumerator
//   FindConnectionPoint   in: the IID; out: the connection point
#include "platform/com/connection_points.h"
#include "platform/com/marshal/interface_marshallers.h"
#include "platform/com/marshal/proxy_base.h"

namespace platform::com::marshal {

namespace {

// These are the methods' vtable slots, counted after IUnknown's 0 to 2. The proxy sends them and
// the stub switches on them, so both ends must agree on a value.
enum ContainerMethod : std::uint16_t { kEnumConnectionPoints = 3, kFindConnectionPoint = 4 };

class ConnectionPointContainerProxy : public ProxyBase<IConnectionPointContainer> {
public:
    using ProxyBase::ProxyBase;

    HRESULT STDMETHODCALLTYPE EnumConnectionPoints(IEnumConnectionPoints** points) override
    {
        if (points == nullptr) return E_POINTER;
        *points = nullptr;
        ProxyCall call = Begin(kEnumConnectionPoints);
        return ObjectResult(call, IID_IEnumConnectionPoints, points);
    }

    HRESULT STDMETHODCALLTYPE FindConnectionPoint(REFIID iid, IConnectionPoint** point) override
    {
        if (point == nullptr) return E_POINTER;
        *point = nullptr;
        ProxyCall call = Begin(kFindConnectionPoint);
        // The IID is the one argument; the stub reads it and then requires the request to be
        // complete.
        call.Args().Guid(iid);
        return ObjectResult(call, IID_IConnectionPoint, point);
    }

protected:
    bool Answers(REFIID iid) const override { return IsEqualIID(iid, IID_IConnectionPointContainer); }
};

// Returning false means the request itself was unusable: an unknown method or malformed arguments.
// A failure from the object is a normal answer, sent as its HRESULT with true returned.
bool ConnectionPointContainerStub(IUnknown* object, std::uint16_t method, WireReader& in, WireWriter& out,
                                  Connection& connection)
{
    // The cast checks nothing at run time, so object must already be an IConnectionPointContainer
    // pointer.
    auto* container = static_cast<IConnectionPointContainer*>(object);
    switch (method) {
    case kQueryInterfaceMethod: return StubQueryInterface(object, in, out, connection);
    case kEnumConnectionPoints: {
        if (!in.Complete()) return false;
        IEnumConnectionPoints* points = nullptr;
        const HRESULT hr = container->EnumConnectionPoints(&points);
        out.I32(hr);
        // The HRESULT goes first and an object follows only on success, so a failed call answers
        // with the HRESULT alone.
        if (SUCCEEDED(hr)) connection.WriteObject(out, points, IID_IEnumConnectionPoints);
        // The call handed this stub a reference, which is dropped here whether or not the
        // enumerator was written.
        if (points != nullptr) points->Release();
        return true;
    }
    case kFindConnectionPoint: {
        const IID iid = in.Guid();
        // Checked before the object is called, so a malformed request never reaches it.
        if (!in.Complete()) return false;
        IConnectionPoint* point = nullptr;
        const HRESULT hr = container->FindConnectionPoint(iid, &point);
        out.I32(hr);
        if (SUCCEEDED(hr)) connection.WriteObject(out, point, IID_IConnectionPoint);
        if (point != nullptr) point->Release();
        return true;
    }
    default: return false;
    }
}

IUnknown* MakeConnectionPointContainerProxy(std::shared_ptr<Connection> connection, std::uint64_t objectId)
{
    return new ConnectionPointContainerProxy(std::move(connection), objectId);
}

}  // namespace

const InterfaceMarshaller kConnectionPointContainerMarshaller = {
    &IID_IConnectionPointContainer, MakeConnectionPointContainerProxy, ConnectionPointContainerStub};

}  // namespace platform::com::marshal
