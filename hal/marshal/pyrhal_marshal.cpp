// IPYRHAL and its event dispinterface IPYRHALEvents across processes,
// registered with the platform's COM while the module that holds this code
// is loaded. Their IDispatch slots travel as every dispatch interface's do
// (platform/com/marshal/dispatch_forwarding.h); IPYRHALEvents has no more.
// Of IPYRHAL's own methods:
//
//   LockScanner   in: i32 process id, u32 time-out, u8 status wanted;
//                 out: i32 status when wanted
//   UnlockScanner in: u8 status wanted; out: i32 status when wanted
//   Control       in: i32 code, BSTR input text, u8 text wanted, u8 and
//                 VARIANT per buffer (in and out) given;
//                 out: BSTR text when wanted, each given buffer's VARIANT
//   Read          in: BSTR raster name, BSTR metadata name, i32 boundary
//
// The output text is an out value: the callee stores a new string there
// and what the caller had is not freed. Both buffers are in/out: their new
// values are written back, the old ones cleared. Every result comes back as
// the callee gave it.
#include "hal/api/pyrhal.h"
#include "platform/com/marshal/dispatch_forwarding.h"
#include "platform/com/marshal/interface_marshallers.h"
#include "platform/com/marshal/proxy_base.h"
#include "platform/com/marshal/wire_values.h"

namespace hal::marshal {

namespace {

using namespace platform::com::marshal;

enum PyrhalMethod : std::uint16_t { kLockScanner = 7, kUnlockScanner = 8, kControl = 9, kRead = 10 };

class PyrhalProxy : public DispatchForwarding<IPYRHAL> {
public:
    using DispatchForwarding::DispatchForwarding;

    HRESULT STDMETHODCALLTYPE LockScanner(LONG lPID, LONG* lpStatus, DWORD dwTimeout) override
    {
        ProxyCall call = Begin(kLockScanner);
        call.Args().I32(lPID);
        call.Args().U32(dwTimeout);
        call.Args().U8(lpStatus != nullptr ? 1 : 0);
        return StatusReply(call, lpStatus);
    }

    HRESULT STDMETHODCALLTYPE UnlockScanner(LONG* lpStatus) override
    {
        ProxyCall call = Begin(kUnlockScanner);
        call.Args().U8(lpStatus != nullptr ? 1 : 0);
        return StatusReply(call, lpStatus);
    }

    HRESULT STDMETHODCALLTYPE Control(LONG lCC, BSTR strXMLIn, BSTR* strXMLOut, VARIANT* pvBufIn,
                                      VARIANT* pvBufOut) override
    {
        if ((pvBufIn != nullptr && !IsMarshallableVariant(*pvBufIn)) ||
            (pvBufOut != nullptr && !IsMarshallableVariant(*pvBufOut))) {
            return DISP_E_BADVARTYPE;
        }
        ProxyCall call = Begin(kControl);
        WireWriter& args = call.Args();
        args.I32(lCC);
        WriteBstr(args, strXMLIn);
        args.U8(strXMLOut != nullptr ? 1 : 0);
        for (VARIANT* buffer : {pvBufIn, pvBufOut}) {
            args.U8(buffer != nullptr ? 1 : 0);
            if (buffer != nullptr) WriteVariant(args, *buffer, Peer());
        }
        HRESULT hr = call.Invoke();
        if (FAILED(hr)) return hr;
        hr = call.Result();
        WireReader& results = call.Results();
        BSTR text = nullptr;
        Referents referents;
        VARIANT in;
        VARIANT out;
        VariantInit(&in);
        VariantInit(&out);
        const bool read = (strXMLOut == nullptr || ReadBstr(results, text)) &&
                          (pvBufIn == nullptr || ReadVariant(results, in, Peer(), referents)) &&
                          (pvBufOut == nullptr || ReadVariant(results, out, Peer(), referents)) && call.Finished();
        if (!read) {
            SysFreeString(text);
            VariantClear(&in);
            VariantClear(&out);
            return call.Refuse();
        }
        if (strXMLOut != nullptr) *strXMLOut = text;
        if (pvBufIn != nullptr) DeliverVariant(*pvBufIn, in, referents);
        if (pvBufOut != nullptr) DeliverVariant(*pvBufOut, out, referents);
        return hr;
    }

    HRESULT STDMETHODCALLTYPE Read(BSTR strMMRasterName, BSTR strMMMetaData, LONG lSessionBoundary) override
    {
        ProxyCall call = Begin(kRead);
        WriteBstr(call.Args(), strMMRasterName);
        WriteBstr(call.Args(), strMMMetaData);
        call.Args().I32(lSessionBoundary);
        HRESULT hr = call.Invoke();
        if (FAILED(hr)) return hr;
        hr = call.Result();
        return call.Finished() ? hr : call.Refuse();
    }

protected:
    bool Answers(REFIID iid) const override { return IsEqualIID(iid, IID_IPYRHAL) || IsEqualIID(iid, IID_IDispatch); }

private:
    static HRESULT StatusReply(ProxyCall& call, LONG* status)
    {
        HRESULT hr = call.Invoke();
        if (FAILED(hr)) return hr;
        hr = call.Result();
        const LONG value = status != nullptr ? call.Results().I32() : 0;
        if (!call.Finished()) return call.Refuse();
        if (status != nullptr) *status = value;
        return hr;
    }
};

// The results of Control after the callee ran: the text, then each given
// buffer. A buffer the callee left with a value that cannot cross (an
// unknown type, or a reference to anything but the copy it was given) goes
// back empty and the call answers DISP_E_BADVARTYPE.
HRESULT WriteControlResults(WireWriter& results, bool textWanted, BSTR text, VARIANT* in, VARIANT* out,
                            Connection& connection, const Referents& referents)
{
    HRESULT hr = S_OK;
    if (textWanted) WriteBstr(results, text);
    for (VARIANT* buffer : {in, out}) {
        if (buffer == nullptr) continue;
        if (FAILED(WriteVariant(results, *buffer, connection, &referents))) {
            VARIANT empty;
            VariantInit(&empty);
            WriteVariant(results, empty, connection);
            hr = DISP_E_BADVARTYPE;
        }
    }
    return hr;
}

bool StubControl(IPYRHAL* hal, WireReader& in, WireWriter& out, Connection& connection)
{
    const LONG code = in.I32();
    BSTR input = nullptr;
    if (!ReadBstr(in, input)) return false;
    const bool textWanted = in.Flag();
    Referents referents;
    VARIANT buffers[2];
    bool given[2] = {false, false};
    VariantInit(&buffers[0]);
    VariantInit(&buffers[1]);
    bool ok = in.Ok();
    for (int i = 0; i < 2 && ok; ++i) {
        given[i] = in.Flag();
        if (given[i]) ok = ReadVariant(in, buffers[i], connection, referents);
        ok = ok && in.Ok();
    }
    if (!ok || !in.Complete()) {
        SysFreeString(input);
        VariantClear(&buffers[0]);
        VariantClear(&buffers[1]);
        return false;
    }
    BSTR text = nullptr;
    HRESULT hr = hal->Control(code, input, textWanted ? &text : nullptr, given[0] ? &buffers[0] : nullptr,
                              given[1] ? &buffers[1] : nullptr);
    WireWriter results;
    const HRESULT written = WriteControlResults(results, textWanted, text, given[0] ? &buffers[0] : nullptr,
                                                given[1] ? &buffers[1] : nullptr, connection, referents);
    if (FAILED(written)) hr = written;
    out.I32(hr);
    out.Bytes(results.Data(), results.Size());
    SysFreeString(input);
    SysFreeString(text);
    // A by-reference buffer leaves its value to referents.
    VariantClear(&buffers[0]);
    VariantClear(&buffers[1]);
    return true;
}

bool PyrhalStub(IUnknown* object, std::uint16_t method, WireReader& in, WireWriter& out, Connection& connection)
{
    auto* hal = static_cast<IPYRHAL*>(static_cast<IDispatch*>(object));
    switch (method) {
    case kQueryInterfaceMethod: return StubQueryInterface(object, in, out, connection);
    case kLockScanner: {
        const LONG pid = in.I32();
        const DWORD timeout = in.U32();
        const bool wanted = in.Flag();
        if (!in.Complete()) return false;
        LONG status = 0;
        out.I32(hal->LockScanner(pid, wanted ? &status : nullptr, timeout));
        if (wanted) out.I32(status);
        return true;
    }
    case kUnlockScanner: {
        const bool wanted = in.Flag();
        if (!in.Complete()) return false;
        LONG status = 0;
        out.I32(hal->UnlockScanner(wanted ? &status : nullptr));
        if (wanted) out.I32(status);
        return true;
    }
    case kControl: return StubControl(hal, in, out, connection);
    case kGetTypeInfoCount:
    case kGetTypeInfo:
    case kGetIDsOfNames:
    case kInvoke: return StubDispatch(hal, method, in, out, connection);
    case kRead: {
        BSTR raster = nullptr;
        BSTR metadata = nullptr;
        const bool ok = ReadBstr(in, raster) && ReadBstr(in, metadata);
        const LONG boundary = in.I32();
        if (!ok || !in.Complete()) {
            SysFreeString(raster);
            SysFreeString(metadata);
            return false;
        }
        out.I32(hal->Read(raster, metadata, boundary));
        SysFreeString(raster);
        SysFreeString(metadata);
        return true;
    }
    default: return false;
    }
}

IUnknown* MakePyrhalProxy(std::shared_ptr<Connection> connection, std::uint64_t objectId)
{
    return static_cast<IPYRHAL*>(new PyrhalProxy(std::move(connection), objectId));
}

// The events are IDispatch under their own identifier.
class PyrhalEventsProxy : public DispatchForwarding<IDispatch> {
public:
    using DispatchForwarding::DispatchForwarding;

protected:
    bool Answers(REFIID iid) const override
    {
        return IsEqualIID(iid, DIID_IPYRHALEvents) || IsEqualIID(iid, IID_IDispatch);
    }
};

bool PyrhalEventsStub(IUnknown* object, std::uint16_t method, WireReader& in, WireWriter& out, Connection& connection)
{
    if (method == kQueryInterfaceMethod) return StubQueryInterface(object, in, out, connection);
    return StubDispatch(static_cast<IDispatch*>(object), method, in, out, connection);
}

IUnknown* MakePyrhalEventsProxy(std::shared_ptr<Connection> connection, std::uint64_t objectId)
{
    return static_cast<IDispatch*>(new PyrhalEventsProxy(std::move(connection), objectId));
}

const InterfaceMarshaller kPyrhalMarshaller = {&IID_IPYRHAL, MakePyrhalProxy, PyrhalStub};
const InterfaceMarshaller kPyrhalEventsMarshaller = {&DIID_IPYRHALEvents, MakePyrhalEventsProxy, PyrhalEventsStub};

// Registered for as long as this module is loaded: a module unloaded takes
// its registration with it.
class PyrhalMarshalling {
public:
    PyrhalMarshalling()
    {
        RegisterInterfaceMarshaller(&kPyrhalMarshaller);
        RegisterInterfaceMarshaller(&kPyrhalEventsMarshaller);
    }
    ~PyrhalMarshalling()
    {
        RevokeInterfaceMarshaller(&kPyrhalEventsMarshaller);
        RevokeInterfaceMarshaller(&kPyrhalMarshaller);
    }
    PyrhalMarshalling(const PyrhalMarshalling&) = delete;
    PyrhalMarshalling& operator=(const PyrhalMarshalling&) = delete;
};

const PyrhalMarshalling g_pyrhalMarshalling;

}  // namespace

}  // namespace hal::marshal
