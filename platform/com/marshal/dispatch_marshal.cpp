// IDispatch across processes: QueryInterface and the four IDispatch slots
// travel (dispatch_forwarding.h).
#include "platform/com/marshal/dispatch_forwarding.h"
#include "platform/com/marshal/interface_marshallers.h"

namespace platform::com::marshal {

namespace {

template <const IID* Own>
class DispatchProxy : public DispatchForwarding<IDispatch> {
public:
    using DispatchForwarding::DispatchForwarding;

protected:
    // With Own set to IID_IDispatch, as kDispatchMarshaller does, the two tests coincide; another
    // Own would make the same proxy answer under both ids without asking the peer.
    bool Answers(REFIID iid) const override { return IsEqualIID(iid, *Own) || IsEqualIID(iid, IID_IDispatch); }
};

bool DispatchStub(IUnknown* object, std::uint16_t method, WireReader& in, WireWriter& out, Connection& connection)
{
    // QueryInterface is split off because it needs no more than IUnknown. Other numbers, unknown
    // ones included, go to StubDispatch, and its false marks the call as malformed.
    if (method == kQueryInterfaceMethod) return StubQueryInterface(object, in, out, connection);
    return StubDispatch(static_cast<IDispatch*>(object), method, in, out, connection);
}

template <const IID* Own>
IUnknown* MakeDispatchProxy(std::shared_ptr<Connection> connection, std::uint64_t objectId)
{
    return static_cast<IDispatch*>(new DispatchProxy<Own>(std::move(connection), objectId));
}

}  // namespace

const InterfaceMarshaller kDispatchMarshaller = {&IID_IDispatch, MakeDispatchProxy<&IID_IDispatch>, DispatchStub};

}  // namespace platform::com::marshal
