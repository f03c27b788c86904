// IEnumConnections across processes.
//
//   Next   in: u32 count (at most kMaxEnumerated);
//          out: u32 fetched, then per connection its sink (as IUnknown) and
//          u32 cookie
//   Skip   in: u32 count
//   Reset  -
//   Clone  out: the copy
#include <vector>

#include "platform/com/connection_points.h"
#include "platform/com/marshal/interface_marshallers.h"
#include "platform/com/marshal/proxy_base.h"

namespace platform::com::marshal {

namespace {

// Slot numbers of the interface, which follow IUnknown's 0 to 2. They are the wire's method
// numbers, so both processes must use the same values.
enum EnumConnectionsMethod : std::uint16_t { kConnectionsNext = 3, kConnectionsSkip = 4, kConnectionsReset = 5,
                                             kConnectionsClone = 6 };

class EnumConnectionsProxy : public ProxyBase<IEnumConnections> {
public:
    using ProxyBase::ProxyBase;

    HRESULT STDMETHODCALLTYPE Next(ULONG count, LPCONNECTDATA connections, ULONG* fetched) override
    {
        if (fetched != nullptr) *fetched = 0;
        // The limit is tested on this side too, which spares a round trip that the stub would
        // answer with the same error.
        if (connections == nullptr || count > kMaxEnumerated) return E_INVALIDARG;
        ProxyCall call = Begin(kConnectionsNext);
        call.Args().U32(count);
        HRESULT hr = call.Invoke();
        // A transport failure leaves no reply to read, so the method stops before touching the
        // results.
        if (FAILED(hr)) return hr;
        hr = call.Result();
        WireReader& results = call.Results();
        const std::uint32_t got = results.U32();
        // A peer may send fewer connections than asked for, but not more: connections has room for
        // count entries, and got later bounds the copy into it.
        if (!results.Ok() || got > count) return call.Refuse();
        // Entries start with a null sink, so the cleanup below can tell those that were read from
        // those that were not.
        std::vector<CONNECTDATA> read(got, CONNECTDATA{nullptr, 0});
        bool ok = true;
        for (CONNECTDATA& c : read) {
            void* sink = nullptr;
            ok = ok && Peer().ReadObject(results, IID_IUnknown, &sink);
            c.pUnk = static_cast<IUnknown*>(sink);
            // The cookie follows its sink on the wire, so the two reads must keep this order. Once
            // a sink has failed, the cookies read after it carry no meaning, and the entries are
            // dropped below.
            c.dwCookie = results.U32();
        }
        // Both tests are needed: ok covers the sinks, while Finished catches a cut-off cookie or
        // bytes left over after the last entry.
        if (!ok || !call.Finished()) {
            for (CONNECTDATA& c : read)
                if (c.pUnk != nullptr) c.pUnk->Release();
            return call.Refuse();
        }
        // The plain struct copy hands over the reference in pUnk; the caller releases it.
        for (std::uint32_t i = 0; i < got; ++i) connections[i] = read[i];
        if (fetched != nullptr) *fetched = got;
        return hr;
    }

    HRESULT STDMETHODCALLTYPE Skip(ULONG count) override
    {
        ProxyCall call = Begin(kConnectionsSkip);
        call.Args().U32(count);
        // The result of the real Skip comes back unchanged, so a success code such as S_FALSE for
        // too few elements reaches the caller.
        return PlainResult(call);
    }

    HRESULT STDMETHODCALLTYPE Reset() override
    {
        ProxyCall call = Begin(kConnectionsReset);
        return PlainResult(call);
    }

    HRESULT STDMETHODCALLTYPE Clone(IEnumConnections** copy) override
    {
        if (copy == nullptr) return E_POINTER;
        ProxyCall call = Begin(kConnectionsClone);
        return ObjectResult(call, IID_IEnumConnections, copy);
    }

protected:
    // Other ids, IUnknown aside, are asked of the real object through RemoteQueryInterface.
    bool Answers(REFIID iid) const override { return IsEqualIID(iid, IID_IEnumConnections); }
};

bool EnumConnectionsStub(IUnknown* object, std::uint16_t method, WireReader& in, WireWriter& out,
                         Connection& connection)
{
    auto* enumerator = static_cast<IEnumConnections*>(object);
    switch (method) {
    case kQueryInterfaceMethod: return StubQueryInterface(object, in, out, connection);
    case kConnectionsNext: {
        const std::uint32_t count = in.U32();
        // The arguments must have read completely before the enumerator is called, so a malformed
        // request does not move its position.
        if (!in.Complete()) return false;
        // Answered as a normal failure with a count of 0, so that the proxy can read the reply and
        // the connection survives. It also limits how much memory a peer's count can claim.
        if (count > kMaxEnumerated) {
            out.I32(E_INVALIDARG);
            out.U32(0);
            return true;
        }
        std::vector<CONNECTDATA> found(count, CONNECTDATA{nullptr, 0});
        ULONG fetched = 0;
        const HRESULT hr = enumerator->Next(count, found.data(), &fetched);
        // A failed call or an impossible count sends no entries. Without this, a claim of 7 for a
        // request of 3 would read past the end of found.
        if (FAILED(hr) || fetched > count) fetched = 0;
        out.I32(hr);
        out.U32(fetched);
        for (ULONG i = 0; i < fetched; ++i) {
            connection.WriteObject(out, found[i].pUnk, IID_IUnknown);
            // Written directly after its sink, the order in which the proxy's Next reads the pair.
            out.U32(found[i].dwCookie);
        }
        // The sinks that Next returned belong to the stub, which gives up its references once they
        // have been written. The loop covers the whole vector, since fetched may have been reset
        // to 0.
        for (CONNECTDATA& c : found)
            if (c.pUnk != nullptr) c.pUnk->Release();
        return true;
    }
    case kConnectionsSkip: {
        const std::uint32_t count = in.U32();
        if (!in.Complete()) return false;
        out.I32(enumerator->Skip(count));
        return true;
    }
    case kConnectionsReset:
        if (!in.Complete()) return false;
        out.I32(enumerator->Reset());
        return true;
    case kConnectionsClone: {
        if (!in.Complete()) return false;
        IEnumConnections* copy = nullptr;
        const HRESULT hr = enumerator->Clone(&copy);
        out.I32(hr);
        if (SUCCEEDED(hr)) connection.WriteObject(out, copy, IID_IEnumConnections);
        // The stub's own reference to the copy ends here, whether or not the copy was written.
        if (copy != nullptr) copy->Release();
        return true;
    }
    default: return false;
    }
}

IUnknown* MakeEnumConnectionsProxy(std::shared_ptr<Connection> connection, std::uint64_t objectId)
{
    return new EnumConnectionsProxy(std::move(connection), objectId);
}

}  // namespace

const InterfaceMarshaller kEnumConnectionsMarshaller = {&IID_IEnumConnections, MakeEnumConnectionsProxy,
                                                        EnumConnectionsStub};

}  // namespace platform::com::marshal
