#pragma once

// What every proxy shares, the stand-in's and those registered from
// outside it. A proxy stands for one reference to an
// object of the peer: IUnknown and the interfaces it answers itself are
// this proxy; any other interface is asked of the real object across the
// connection. Its last Release gives the reference back. Method numbers
// are the interface's slot numbers (QueryInterface is 0).
#include <atomic>
#include <memory>

#include "platform/base/export.h"
#include "platform/base/win_errors.h"
#include "platform/com/marshal/connection.h"

namespace platform::com::marshal {

constexpr std::uint16_t kQueryInterfaceMethod = 0;
// The most elements one Next of an enumerator fetches across.
constexpr std::uint32_t kMaxEnumerated = 1024;

// QueryInterface of the peer's object objectId.
J82_PLATFORM_API HRESULT RemoteQueryInterface(Connection& connection, std::uint64_t objectId, REFIID iid,
                                              void** object);
// The stub side: QueryInterface on object, the result handed out.
J82_PLATFORM_API bool StubQueryInterface(IUnknown* object, WireReader& in, WireWriter& out, Connection& connection);

// One call of a proxy: fill Args(), Invoke(), then read Result() and the
// results, and check Finished() before using them.
class ProxyCall {
public:
    ProxyCall(Connection& connection, std::uint64_t objectId, std::uint16_t method)
        : m_connection(connection), m_frame(connection.BeginCall(objectId, method))
    {
    }
    WireWriter& Args() { return m_frame; }
    // The transport's result: S_OK when the callee answered.
    HRESULT Invoke()
    {
        const HRESULT hr = m_connection.Call(m_frame, m_reply);
        if (SUCCEEDED(hr)) m_results = m_reply.Reader();
        return hr;
    }
    HRESULT Result() { return m_results.I32(); }
    WireReader& Results() { return m_results; }
    Connection& Peer() { return m_connection; }
    // Every result read and nothing missing.
    bool Finished() const { return m_results.Complete(); }
    // A reply that did not read: the connection closes.
    HRESULT Refuse() { return m_connection.RefuseReply(); }

private:
    Connection& m_connection;
    WireWriter m_frame;
    Reply m_reply;
    WireReader m_results;
};

// Invokes the call and reads the result alone.
inline HRESULT PlainResult(ProxyCall& call)
{
    HRESULT hr = call.Invoke();
    if (FAILED(hr)) return hr;
    hr = call.Result();
    return call.Finished() ? hr : call.Refuse();
}

// Invokes the call and reads the result and, on success, an object handed
// out as iid.
template <class Interface>
HRESULT ObjectResult(ProxyCall& call, REFIID iid, Interface** object)
{
    *object = nullptr;
    HRESULT hr = call.Invoke();
    if (FAILED(hr)) return hr;
    hr = call.Result();
    void* found = nullptr;
    if (SUCCEEDED(hr) && !call.Peer().ReadObject(call.Results(), iid, &found)) return call.Refuse();
    if (!call.Finished()) {
        if (found != nullptr) static_cast<IUnknown*>(found)->Release();
        return call.Refuse();
    }
    *object = static_cast<Interface*>(static_cast<IUnknown*>(found));
    return hr;
}

template <class Interface>
class ProxyBase : public Interface {
public:
    ProxyBase(std::shared_ptr<Connection> connection, std::uint64_t objectId)
        : m_connection(std::move(connection)), m_objectId(objectId)
    {
        m_connection->ProxyMade();
    }
    virtual ~ProxyBase() { m_connection->ProxyGone(m_objectId); }
    ProxyBase(const ProxyBase&) = delete;
    ProxyBase& operator=(const ProxyBase&) = delete;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override
    {
        if (object == nullptr) return E_POINTER;
        *object = nullptr;
        if (IsEqualIID(iid, IID_IUnknown) || Answers(iid)) {
            AddRef();
            *object = static_cast<Interface*>(this);
            return S_OK;
        }
        return RemoteQueryInterface(*m_connection, m_objectId, iid, object);
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return m_refs.fetch_add(1) + 1; }
    ULONG STDMETHODCALLTYPE Release() override
    {
        const ULONG left = m_refs.fetch_sub(1) - 1;
        if (left == 0) delete this;
        return left;
    }

protected:
    // The interfaces (besides IUnknown) this proxy is.
    virtual bool Answers(REFIID iid) const = 0;
    Connection& Peer() const { return *m_connection; }
    std::uint64_t ObjectId() const { return m_objectId; }
    ProxyCall Begin(std::uint16_t method) const { return ProxyCall(*m_connection, m_objectId, method); }

private:
    std::shared_ptr<Connection> m_connection;
    std::uint64_t m_objectId;
    std::atomic<ULONG> m_refs{1};
};

}  // namespace platform::com::marshal
