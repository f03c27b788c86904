// IDispatch across processes, and the event dispinterface IPYRHALEvents,
// which is IDispatch under its own identifier. The proxy answers the four
// IDispatch slots itself, as IDispatchImpl does: there is no type
// information, and no member is reached by name or identifier. Only
// QueryInterface travels.
#include "platform/com/atl/dispatch_impl.h"
#include "platform/com/marshal/interface_marshallers.h"
#include "platform/com/marshal/proxy_base.h"
#include "platform/com/typelibs/pyrhal.h"

namespace platform::com::marshal {

namespace {

template <const IID* Own>
class DispatchProxy : public ProxyBase<IDispatchImpl<IDispatch>> {
public:
    using ProxyBase::ProxyBase;

protected:
    bool Answers(REFIID iid) const override { return IsEqualIID(iid, *Own) || IsEqualIID(iid, IID_IDispatch); }
};

bool DispatchStub(IUnknown* object, std::uint16_t method, WireReader& in, WireWriter& out, Connection& connection)
{
    return method == kQueryInterfaceMethod && StubQueryInterface(object, in, out, connection);
}

template <const IID* Own>
IUnknown* MakeDispatchProxy(std::shared_ptr<Connection> connection, std::uint64_t objectId)
{
    return static_cast<IDispatch*>(new DispatchProxy<Own>(std::move(connection), objectId));
}

}  // namespace

const InterfaceMarshaller kDispatchMarshaller = {&IID_IDispatch, MakeDispatchProxy<&IID_IDispatch>, DispatchStub};
const InterfaceMarshaller kPyrhalEventsMarshaller = {&DIID_IPYRHALEvents, MakeDispatchProxy<&DIID_IPYRHALEvents>,
                                                     DispatchStub};

}  // namespace platform::com::marshal
