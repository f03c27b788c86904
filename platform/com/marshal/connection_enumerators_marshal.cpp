// The enumerators of connection points, IEnumConnectionPoints and
// IEnumConnections, across processes: one proxy and one stub over what
// they enumerate.
//
//   Next   in: u32 count (at most kMaxEnumerated);
//          out: u32 fetched, then each element: a connection point, or a
//          connection's sink (as IUnknown) and u32 cookie
//   Skip   in: u32 count
//   Reset  -
//   Clone  out: the copy
#include <vector>

#include "platform/com/connection_points.h"
#include "platform/com/marshal/interface_marshallers.h"
#include "platform/com/marshal/proxy_base.h"

namespace platform::com::marshal {

namespace {

// The numbers follow the vtable order, where slots 0 to 2 belong to IUnknown.
enum EnumeratorMethod : std::uint16_t { kEnumNext = 3, kEnumSkip = 4, kEnumReset = 5, kEnumClone = 6 };

// What an enumerator of connection points hands out.
struct ConnectionPointElements {
    using Enumerator = IEnumConnectionPoints;
    using Element = IConnectionPoint*;
    static constexpr const IID* kIid = &IID_IEnumConnectionPoints;

    // Must be something Release ignores: both sides fill their buffers with it and later release
    // each slot, filled or not.
    static Element Empty() { return nullptr; }
    static void Write(Connection& connection, WireWriter& out, const Element& point)
    {
        connection.WriteObject(out, point, IID_IConnectionPoint);
    }
    static bool Read(Connection& connection, WireReader& in, Element& point)
    {
        void* read = nullptr;
        const bool ok = connection.ReadObject(in, IID_IConnectionPoint, &read);
        // ReadObject stores an IUnknown pointer in the void pointer, so it must come back out as
        // IUnknown before the cast down to the interface.
        point = static_cast<IConnectionPoint*>(static_cast<IUnknown*>(read));
        return ok;
    }
    static void Release(Element& point)
    {
        if (point != nullptr) point->Release();
    }
};

// What an enumerator of a connection point's connections hands out.
struct ConnectionElements {
    using Enumerator = IEnumConnections;
    using Element = CONNECTDATA;
    static constexpr const IID* kIid = &IID_IEnumConnections;

    static Element Empty() { return CONNECTDATA{nullptr, 0}; }
    static void Write(Connection& connection, WireWriter& out, const Element& connectionData)
    {
        // The sink crosses as plain IUnknown, the type CONNECTDATA declares; a client that needs
        // the event interface queries the proxy for it.
        connection.WriteObject(out, connectionData.pUnk, IID_IUnknown);
        out.U32(connectionData.dwCookie);
    }
    static bool Read(Connection& connection, WireReader& in, Element& connectionData)
    {
        void* sink = nullptr;
        const bool ok = connection.ReadObject(in, IID_IUnknown, &sink);
        connectionData.pUnk = static_cast<IUnknown*>(sink);
        connectionData.dwCookie = in.U32();
        // Speaks for the sink only; the proxy's Next checks the end of the reply separately, after
        // the last element. On failure the sink is null, so releasing the element does nothing.
        return ok;
    }
    // Does not clear the pointer, so it may be called just once for each element that was filled.
    static void Release(Element& connectionData)
    {
        if (connectionData.pUnk != nullptr) connectionData.pUnk->Release();
    }
};

// Keeps no position of its own: the enumerator in the other process holds it, so each call here is
// one round trip. The Elements type supplies the interface, the element and how one is written,
// read and released.
template <class Elements>
class EnumeratorProxy : public ProxyBase<typename Elements::Enumerator> {
public:
    using Enumerator = typename Elements::Enumerator;
    using Element = typename Elements::Element;
    using ProxyBase<Enumerator>::ProxyBase;

    HRESULT STDMETHODCALLTYPE Next(ULONG count, Element* elements, ULONG* fetched) override
    {
        // Cleared first, so that each failure below reports no elements.
        if (fetched != nullptr) *fetched = 0;
        if (elements == nullptr || count > kMaxEnumerated) return E_INVALIDARG;
        // Begin is reached through this because the base class depends on the template parameter
        // and its names are not looked up otherwise.
        ProxyCall call = this->Begin(kEnumNext);
        call.Args().U32(count);
        HRESULT hr = call.Invoke();
        if (FAILED(hr)) return hr;
        hr = call.Result();
        WireReader& results = call.Results();
        const std::uint32_t got = results.U32();
        // Tested before got sizes the vector and bounds the writes to the caller's array: if 2
        // were asked for and the reply claims 3, it is refused.
        if (!results.Ok() || got > count) return call.Refuse();
        std::vector<Element> read(got, Elements::Empty());
        bool ok = true;
        // Stops reading at the first failure. If the second of three fails, the first holds a
        // proxy and the others are still empty, so the loop below releases just the first.
        for (Element& e : read) ok = ok && Elements::Read(this->Peer(), results, e);
        if (!ok || !call.Finished()) {
            for (Element& e : read) Elements::Release(e);
            return call.Refuse();
        }
        // The caller's array is written only once the whole reply has been accepted. The
        // references move to the caller with the plain copy, so nothing is released here.
        for (std::uint32_t i = 0; i < got; ++i) elements[i] = read[i];
        if (fetched != nullptr) *fetched = got;
        // Passes success codes on unchanged: asking for 5 with 2 left normally gives S_FALSE with
        // 2 fetched.
        return hr;
    }

    HRESULT STDMETHODCALLTYPE Skip(ULONG count) override
    {
        // The count needs no limit here, as no elements travel back.
        ProxyCall call = this->Begin(kEnumSkip);
        call.Args().U32(count);
        return PlainResult(call);
    }

    HRESULT STDMETHODCALLTYPE Reset() override
    {
        ProxyCall call = this->Begin(kEnumReset);
        return PlainResult(call);
    }

    HRESULT STDMETHODCALLTYPE Clone(Enumerator** copy) override
    {
        if (copy == nullptr) return E_POINTER;
        ProxyCall call = this->Begin(kEnumClone);
        // The copy is a separate object in the other process with its own id, so moving one
        // enumerator leaves the other where it is.
        return ObjectResult(call, *Elements::kIid, copy);
    }

protected:
    bool Answers(REFIID iid) const override { return IsEqualIID(iid, *Elements::kIid); }
};

// True means a reply was written, even one that carries a failure; false means the request was
// malformed, and RunCall then closes the connection without an answer. Arguments are checked to
// the end before the enumerator is touched.
template <class Elements>
bool EnumeratorStub(IUnknown* object, std::uint16_t method, WireReader& in, WireWriter& out, Connection& connection)
{
    using Element = typename Elements::Element;
    // Valid because an object is exported as a pointer of the very interface its iid names.
    auto* enumerator = static_cast<typename Elements::Enumerator*>(object);
    switch (method) {
    case kQueryInterfaceMethod: return StubQueryInterface(object, in, out, connection);
    case kEnumNext: {
        const std::uint32_t count = in.U32();
        if (!in.Complete()) return false;
        if (count > kMaxEnumerated) {
            out.I32(E_INVALIDARG);
            // The zero count is sent with failures too, because the proxy reads a count after the
            // result whatever the result is.
            out.U32(0);
            return true;
        }
        std::vector<Element> found(count, Elements::Empty());
        ULONG fetched = 0;
        const HRESULT hr = enumerator->Next(count, found.data(), &fetched);
        // Keeps the loop below inside found when the enumerator fails or reports more than it was
        // asked for; the result itself is sent as returned.
        if (FAILED(hr) || fetched > count) fetched = 0;
        out.I32(hr);
        out.U32(fetched);
        for (ULONG i = 0; i < fetched; ++i) Elements::Write(connection, out, found[i]);
        // Goes over the whole buffer, not just the fetched part, so that elements stored by a call
        // whose count was reset to 0 are released too. Those written above are held by their
        // exports from then on.
        for (Element& e : found) Elements::Release(e);
        return true;
    }
    case kEnumSkip: {
        const std::uint32_t count = in.U32();
        if (!in.Complete()) return false;
        out.I32(enumerator->Skip(count));
        return true;
    }
    case kEnumReset:
        if (!in.Complete()) return false;
        out.I32(enumerator->Reset());
        return true;
    case kEnumClone: {
        if (!in.Complete()) return false;
        typename Elements::Enumerator* copy = nullptr;
        const HRESULT hr = enumerator->Clone(&copy);
        out.I32(hr);
        if (SUCCEEDED(hr)) connection.WriteObject(out, copy, *Elements::kIid);
        // Tested apart from the result: the local reference goes once the export has its own, and
        // also if a failing Clone still stored a pointer.
        if (copy != nullptr) copy->Release();
        return true;
    }
    default: return false;
    }
}

// Has the plain function signature the marshaller table needs, with one instance for each kind of
// element.
template <class Elements>
IUnknown* MakeEnumeratorProxy(std::shared_ptr<Connection> connection, std::uint64_t objectId)
{
    return new EnumeratorProxy<Elements>(std::move(connection), objectId);
}

}  // namespace

// Another enumerator of this shape needs an Elements struct with the same members and a table like
// these two; the proxy and the stub stay as they are.
const InterfaceMarshaller kEnumConnectionPointsMarshaller = {
    &IID_IEnumConnectionPoints, MakeEnumeratorProxy<ConnectionPointElements>, EnumeratorStub<ConnectionPointElements>};
const InterfaceMarshaller kEnumConnectionsMarshaller = {&IID_IEnumConnections, MakeEnumeratorProxy<ConnectionElements>,
                                                        EnumeratorStub<ConnectionElements>};

}  // namespace platform::com::marshal
