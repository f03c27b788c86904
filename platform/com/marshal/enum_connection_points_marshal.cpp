// IEnumConnectionPoints across processes.
//
//   Next   in: u32 count (at most kMaxEnumerated);
//          out: u32 fetched, then each connection point
//   Skip   in: u32 count
//   Reset  -
//   Clone  out: the copy
#include <vector>

#include "platform/com/connection_points.h"
#include "platform/com/marshal/interface_marshallers.h"
#include "platform/com/marshal/proxy_base.h"

namespace platform::com::marshal {

namespace {

// These are the interface's slot numbers, after the three of IUnknown (0 to 2). Proxy and stub
// must agree on them, as the number is what travels.
enum EnumPointsMethod : std::uint16_t { kPointsNext = 3, kPointsSkip = 4, kPointsReset = 5, kPointsClone = 6 };

class EnumConnectionPointsProxy : public ProxyBase<IEnumConnectionPoints> {
public:
    using ProxyBase::ProxyBase;

    HRESULT STDMETHODCALLTYPE Next(ULONG count, IConnectionPoint** points, ULONG* fetched) override
    {
        // Cleared before the checks, so the failing returns below leave the caller a count of 0.
        if (fetched != nullptr) *fetched = 0;
        if (points == nullptr || count > kMaxEnumerated) return E_INVALIDARG;
        ProxyCall call = Begin(kPointsNext);
        call.Args().U32(count);
        HRESULT hr = call.Invoke();
        if (FAILED(hr)) return hr;
        // This is the enumerator's own result, whereas Invoke gave the transport's. The count is
        // read even when it is a failure, because the stub writes one after any result.
        hr = call.Result();
        WireReader& results = call.Results();
        const std::uint32_t got = results.U32();
        // The count comes from the peer and sizes both the vector and the writes into points: a
        // reply of 5 to a request for 3 is refused here.
        if (!results.Ok() || got > count) return call.Refuse();
        // The objects are gathered here first, so the caller's array stays untouched until the
        // whole reply has read well.
        std::vector<IConnectionPoint*> read(got, nullptr);
        bool ok = true;
        for (IConnectionPoint*& p : read) {
            void* point = nullptr;
            // After the first failed read, ok skips the remaining ones; their entries stay null
            // and the release loop passes over them.
            ok = ok && Peer().ReadObject(results, IID_IConnectionPoint, &point);
            p = static_cast<IConnectionPoint*>(static_cast<IUnknown*>(point));
        }
        if (!ok || !call.Finished()) {
            // The objects read so far hold references that the caller will not receive, so they
            // are given back before the reply is refused.
            for (IConnectionPoint* p : read)
                if (p != nullptr) p->Release();
            return call.Refuse();
        }
        // The references move to the caller with the pointers, so nothing is released here.
        for (std::uint32_t i = 0; i < got; ++i) points[i] = read[i];
        if (fetched != nullptr) *fetched = got;
        return hr;
    }

    HRESULT STDMETHODCALLTYPE Skip(ULONG count) override
    {
        ProxyCall call = Begin(kPointsSkip);
        call.Args().U32(count);
        return PlainResult(call);
    }

    HRESULT STDMETHODCALLTYPE Reset() override
    {
        ProxyCall call = Begin(kPointsReset);
        return PlainResult(call);
    }

    HRESULT STDMETHODCALLTYPE Clone(IEnumConnectionPoints** copy) override
    {
        // Checked before the call because ObjectResult writes null through copy at once.
        if (copy == nullptr) return E_POINTER;
        ProxyCall call = Begin(kPointsClone);
        return ObjectResult(call, IID_IEnumConnectionPoints, copy);
    }

protected:
    bool Answers(REFIID iid) const override { return IsEqualIID(iid, IID_IEnumConnectionPoints); }
};

bool EnumConnectionPointsStub(IUnknown* object, std::uint16_t method, WireReader& in, WireWriter& out,
                              Connection& connection)
{
    // The cast relies on object being the IEnumConnectionPoints pointer, the interface this stub
    // is paired with in its marshaller.
    auto* enumerator = static_cast<IEnumConnectionPoints*>(object);
    switch (method) {
    case kQueryInterfaceMethod: return StubQueryInterface(object, in, out, connection);
    case kPointsNext: {
        const std::uint32_t count = in.U32();
        if (!in.Complete()) return false;
        // An oversized count gets an ordinary error reply, so the connection stays open, unlike
        // after a malformed call. The 0 keeps the reply in the shape the proxy reads, and the
        // limit also bounds the vector below.
        if (count > kMaxEnumerated) {
            out.I32(E_INVALIDARG);
            out.U32(0);
            return true;
        }
        std::vector<IConnectionPoint*> found(count, nullptr);
        ULONG fetched = 0;
        const HRESULT hr = enumerator->Next(count, found.data(), &fetched);
        // Keeps the write loop inside found: if 3 were asked for and the enumerator claims 7, the
        // count sent is 0, while hr still goes out as it was.
        if (FAILED(hr) || fetched > count) fetched = 0;
        out.I32(hr);
        out.U32(fetched);
        for (ULONG i = 0; i < fetched; ++i) connection.WriteObject(out, found[i], IID_IConnectionPoint);
        // Runs over the whole vector and not just the first fetched entries, so pointers left
        // behind when fetched was reset to 0 are released too.
        for (IConnectionPoint* p : found)
            if (p != nullptr) p->Release();
        return true;
    }
    case kPointsSkip: {
        const std::uint32_t count = in.U32();
        if (!in.Complete()) return false;
        out.I32(enumerator->Skip(count));
        return true;
    }
    case kPointsReset:
        if (!in.Complete()) return false;
        out.I32(enumerator->Reset());
        return true;
    case kPointsClone: {
        if (!in.Complete()) return false;
        IEnumConnectionPoints* copy = nullptr;
        const HRESULT hr = enumerator->Clone(&copy);
        out.I32(hr);
        // The copy follows the result on success alone, which matches ObjectResult: it reads an
        // object only when the result it read is a success.
        if (SUCCEEDED(hr)) connection.WriteObject(out, copy, IID_IEnumConnectionPoints);
        if (copy != nullptr) copy->Release();
        return true;
    }
    default: return false;
    }
}

IUnknown* MakeEnumConnectionPointsProxy(std::shared_ptr<Connection> connection, std::uint64_t objectId)
{
    return new EnumConnectionPointsProxy(std::move(connection), objectId);
}

}  // namespace

const InterfaceMarshaller kEnumConnectionPointsMarshaller = {&IID_IEnumConnectionPoints,
                                                             MakeEnumConnectionPointsProxy, EnumConnectionPointsStub};

}  // namespace platform::com::marshal
