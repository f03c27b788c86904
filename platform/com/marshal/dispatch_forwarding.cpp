/*
 * Carries IDispatch calls between processes: the Forward functions run on the caller's side and
 * StubDispatch on the callee's. A Forward function checks its parameters, writes them to the call,
 * invokes it, and hands results to the caller only after the whole answer has been read and
 * accepted. StubDispatch decodes the same fields in the same order, calls the real object and
 * writes the HRESULT ahead of the results. Nothing on the wire names a field, so the write order
 * on one side and the read order on the other must change together.
 */
#include "platform/com/marshal/dispatch_forwarding.h"

#include <vector>

#include "platform/com/marshal/wire_values.h"

namespace platform::com::marshal {

namespace {

// The field order must match ReadException. The strings stay the caller's to free.
void WriteException(WireWriter& out, const EXCEPINFO& e)
{
    out.U16(e.wCode);
    WriteBstr(out, e.bstrSource);
    WriteBstr(out, e.bstrDescription);
    WriteBstr(out, e.bstrHelpFile);
    out.U32(e.dwHelpContext);
    out.I32(e.scode);
}

// All or nothing: on success e owns three strings, on failure they are freed and e is empty again.
bool ReadException(WireReader& in, EXCEPINFO& e)
{
    e = EXCEPINFO{};
    e.wCode = in.U16();
    // Reading stops at the first bad string. Those after it are still null from the reset above,
    // and SysFreeString accepts null.
    const bool ok = ReadBstr(in, e.bstrSource) && ReadBstr(in, e.bstrDescription) && ReadBstr(in, e.bstrHelpFile);
    e.dwHelpContext = in.U32();
    e.scode = in.I32();
    if (ok && in.Ok()) return true;
    SysFreeString(e.bstrSource);
    SysFreeString(e.bstrDescription);
    SysFreeString(e.bstrHelpFile);
    e = EXCEPINFO{};
    return false;
}

bool IsByReference(const VARIANT& v) { return (v.vt & VT_BYREF) != 0; }

bool StubInvoke(IDispatch* object, WireReader& in, WireWriter& out, Connection& connection)
{
    const DISPID member = in.I32();
    const IID iid = in.Guid();
    const LCID locale = in.U32();
    const WORD flags = in.U16();
    const std::uint32_t count = in.U32();
    // The count is bounded before it sizes the vector, so a bad request cannot demand a huge
    // allocation.
    if (!in.Ok() || count > kMaxDispatchArguments) return false;
    // One Referents serves all arguments and is used again when they are written back, so it must
    // live until the end of the call.
    Referents referents;
    std::vector<VARIANT> arguments(count);
    // All are initialised before the first is read, so clear() can run over the whole vector even
    // if reading stops halfway.
    for (VARIANT& a : arguments) VariantInit(&a);
    auto clear = [&arguments] {
        for (VARIANT& a : arguments) VariantClear(&a);
    };
    for (VARIANT& a : arguments) {
        if (!ReadVariant(in, a, connection, referents)) {
            clear();
            return false;
        }
    }
    const std::uint32_t namedCount = in.U32();
    // Named arguments are among the arguments counted above, so there cannot be more of them.
    if (!in.Ok() || namedCount > count) {
        clear();
        return false;
    }
    std::vector<DISPID> named(namedCount);
    for (DISPID& n : named) n = in.I32();
    const bool resultWanted = in.Flag();
    const bool exceptionWanted = in.Flag();
    const bool errorWanted = in.Flag();
    if (!in.Complete()) {
        clear();
        return false;
    }
    // Noted before the call because the object can alter the variants' types, while the caller
    // decides what to read from its own copies.
    std::vector<bool> byReference(count);
    for (std::uint32_t i = 0; i < count; ++i) byReference[i] = IsByReference(arguments[i]);
    DISPPARAMS params{count != 0 ? arguments.data() : nullptr, namedCount != 0 ? named.data() : nullptr, count,
                      namedCount};
    VARIANT result;
    VariantInit(&result);
    EXCEPINFO exception{};
    UINT argumentError = 0;
    // Outputs the caller did not want are passed as null, so the object sees the same choice the
    // caller made.
    HRESULT hr = object->Invoke(member, iid, locale, flags, &params, resultWanted ? &result : nullptr,
                                exceptionWanted ? &exception : nullptr, errorWanted ? &argumentError : nullptr);
    // What the callee left that cannot cross goes back empty.
    WireWriter results;
    // A value that cannot be written is replaced by an empty VARIANT and the HRESULT becomes
    // DISP_E_BADVARTYPE. The number of values stays what the caller expects.
    auto writeBack = [&](const VARIANT& value) {
        if (SUCCEEDED(WriteVariant(results, value, connection, &referents))) return;
        VARIANT empty;
        VariantInit(&empty);
        WriteVariant(results, empty, connection);
        hr = DISP_E_BADVARTYPE;
    };
    for (std::uint32_t i = 0; i < count; ++i) {
        if (byReference[i]) writeBack(arguments[i]);
    }
    if (resultWanted) writeBack(result);
    if (exceptionWanted) {
        WriteException(results, exception);
        SysFreeString(exception.bstrSource);
        SysFreeString(exception.bstrDescription);
        SysFreeString(exception.bstrHelpFile);
    }
    if (errorWanted) results.U32(argumentError);
    // Written only now because writeBack may have changed hr, yet it must precede the results;
    // hence the separate writer.
    out.I32(hr);
    out.Bytes(results.Data(), results.Size());
    VariantClear(&result);
    clear();
    return true;
}

}  // namespace

HRESULT ForwardGetTypeInfoCount(ProxyCall call, UINT* count)
{
    if (count == nullptr) return E_POINTER;
    HRESULT hr = call.Invoke();
    if (FAILED(hr)) return hr;
    hr = call.Result();
    const UINT answered = call.Results().U32();
    if (!call.Finished()) return call.Refuse();
    *count = answered;
    return hr;
}

// The type info itself is not proxied. The answer identifies the type and its library, and this
// side loads that library and looks the type up.
HRESULT ForwardGetTypeInfo(ProxyCall call, UINT index, LCID locale, ITypeInfo** info)
{
    if (info == nullptr) return E_POINTER;
    *info = nullptr;
    call.Args().U32(index);
    call.Args().U32(locale);
    HRESULT hr = call.Invoke();
    if (FAILED(hr)) return hr;
    hr = call.Result();
    // On failure the stub sends the HRESULT alone, so no identifiers may be read here.
    if (FAILED(hr)) return call.Finished() ? hr : call.Refuse();
    WireReader& results = call.Results();
    const GUID libid = results.Guid();
    const WORD major = results.U16();
    const WORD minor = results.U16();
    const GUID type = results.Guid();
    if (!call.Finished()) return call.Refuse();
    ITypeLib* library = nullptr;
    hr = LoadRegTypeLib(libid, major, minor, locale, &library);
    if (FAILED(hr)) return hr;
    hr = library->GetTypeInfoOfGuid(type, info);
    library->Release();
    return hr;
}

HRESULT ForwardGetIDsOfNames(ProxyCall call, REFIID iid, LPOLESTR* names, UINT count, LCID locale, DISPID* ids)
{
    if (names == nullptr || ids == nullptr || count == 0) return E_INVALIDARG;
    if (count > kMaxDispatchNames) return E_INVALIDARG;
    WireWriter& args = call.Args();
    args.Guid(iid);
    args.U32(locale);
    args.U32(count);
    for (UINT i = 0; i < count; ++i) {
        // A null entry is still written, as a null BSTR, so the number of strings matches count.
        BSTR name = names[i] != nullptr ? SysAllocString(names[i]) : nullptr;
        WriteBstr(args, name);
        SysFreeString(name);
    }
    HRESULT hr = call.Invoke();
    if (FAILED(hr)) return hr;
    hr = call.Result();
    std::vector<DISPID> answered(count);
    // Read on failure too, since some names may be known. If the first of two resolves to 3 and
    // the second is unknown, the ids can come back as 3 and -1 beside the error.
    for (DISPID& id : answered) id = call.Results().I32();
    if (!call.Finished()) return call.Refuse();
    for (UINT i = 0; i < count; ++i) ids[i] = answered[i];
    return hr;
}

// The answer holds only what was asked for. With two arguments, the second by reference, a result
// wanted, no exception and an argument error wanted, it is the HRESULT, one VARIANT for index 1,
// the result VARIANT and a u32.
HRESULT ForwardInvoke(ProxyCall call, DISPID member, REFIID iid, LCID locale, WORD flags, DISPPARAMS* params,
                      VARIANT* result, EXCEPINFO* exception, UINT* argumentError)
{
    if (params == nullptr) return E_INVALIDARG;
    if (params->cArgs > kMaxDispatchArguments || params->cNamedArgs > params->cArgs ||
        (params->cArgs != 0 && params->rgvarg == nullptr) ||
        (params->cNamedArgs != 0 && params->rgdispidNamedArgs == nullptr)) {
        return E_INVALIDARG;
    }
    for (UINT i = 0; i < params->cArgs; ++i) {
        // All arguments are checked before any is written; the index reported is the position in
        // rgvarg.
        if (!IsMarshallableVariant(params->rgvarg[i])) {
            if (argumentError != nullptr) *argumentError = i;
            return DISP_E_BADVARTYPE;
        }
    }
    WireWriter& args = call.Args();
    args.I32(member);
    args.Guid(iid);
    args.U32(locale);
    args.U16(flags);
    args.U32(params->cArgs);
    for (UINT i = 0; i < params->cArgs; ++i) WriteVariant(args, params->rgvarg[i], call.Peer());
    args.U32(params->cNamedArgs);
    for (UINT i = 0; i < params->cNamedArgs; ++i) args.I32(params->rgdispidNamedArgs[i]);
    args.U8(result != nullptr ? 1 : 0);
    args.U8(exception != nullptr ? 1 : 0);
    args.U8(argumentError != nullptr ? 1 : 0);
    HRESULT hr = call.Invoke();
    if (FAILED(hr)) return hr;
    hr = call.Result();
    WireReader& results = call.Results();
    Referents referents;
    std::vector<VARIANT> back(params->cArgs);
    for (VARIANT& v : back) VariantInit(&v);
    VARIANT answered;
    VariantInit(&answered);
    EXCEPINFO raised{};
    UINT error = 0;
    bool ok = true;
    for (UINT i = 0; i < params->cArgs && ok; ++i) {
        if (IsByReference(params->rgvarg[i])) ok = ReadVariant(results, back[i], call.Peer(), referents);
    }
    if (ok && result != nullptr) ok = ReadVariant(results, answered, call.Peer(), referents);
    if (ok && exception != nullptr) ok = ReadException(results, raised);
    if (ok && argumentError != nullptr) error = results.U32();
    // Everything read so far sits in local variables, so a bad answer is freed here and none of
    // the caller's outputs has changed.
    if (!ok || !call.Finished()) {
        for (VARIANT& v : back) VariantClear(&v);
        VariantClear(&answered);
        SysFreeString(raised.bstrSource);
        SysFreeString(raised.bstrDescription);
        SysFreeString(raised.bstrHelpFile);
        return call.Refuse();
    }
    for (UINT i = 0; i < params->cArgs; ++i) {
        if (IsByReference(params->rgvarg[i])) DeliverVariant(params->rgvarg[i], back[i], referents);
    }
    if (result != nullptr) {
        // VariantInit does not free old contents, so the caller's result must not own anything on
        // entry.
        VariantInit(result);
        DeliverVariant(*result, answered, referents);
    }
    // The exception's strings pass to the caller with this copy, so they are not freed here.
    if (exception != nullptr) *exception = raised;
    if (argumentError != nullptr) *argumentError = error;
    return hr;
}

bool StubDispatch(IDispatch* object, std::uint16_t method, WireReader& in, WireWriter& out, Connection& connection)
{
    switch (method) {
    case kGetTypeInfoCount: {
        if (!in.Complete()) return false;
        UINT count = 0;
        out.I32(object->GetTypeInfoCount(&count));
        out.U32(count);
        return true;
    }
    case kGetTypeInfo: {
        const UINT index = in.U32();
        const LCID locale = in.U32();
        if (!in.Complete()) return false;
        ITypeInfo* info = nullptr;
        HRESULT hr = object->GetTypeInfo(index, locale, &info);
        TYPEATTR* type = nullptr;
        ITypeLib* library = nullptr;
        TLIBATTR* libraryAttributes = nullptr;
        // Each step runs only if the one before succeeded, and hr keeps the first failure. An
        // object whose type has no reachable library thus answers with that error alone.
        if (SUCCEEDED(hr)) hr = info->GetTypeAttr(&type);
        if (SUCCEEDED(hr)) hr = info->GetContainingTypeLib(&library, nullptr);
        if (SUCCEEDED(hr)) hr = library->GetLibAttr(&libraryAttributes);
        out.I32(hr);
        if (SUCCEEDED(hr)) {
            out.Guid(libraryAttributes->guid);
            out.U16(libraryAttributes->wMajorVerNum);
            out.U16(libraryAttributes->wMinorVerNum);
            out.Guid(type->guid);
        }
        // Attributes go back to the object that supplied them before that object is released.
        if (libraryAttributes != nullptr) library->ReleaseTLibAttr(libraryAttributes);
        if (library != nullptr) library->Release();
        if (type != nullptr) info->ReleaseTypeAttr(type);
        if (info != nullptr) info->Release();
        return true;
    }
    case kGetIDsOfNames: {
        const IID iid = in.Guid();
        const LCID locale = in.U32();
        const std::uint32_t count = in.U32();
        if (!in.Ok() || count == 0 || count > kMaxDispatchNames) return false;
        std::vector<BSTR> names(count, nullptr);
        bool ok = true;
        // After one failure the remaining names are not read and stay null, so the cleanup can
        // free the whole vector.
        for (BSTR& name : names) ok = ok && ReadBstr(in, name);
        if (!ok || !in.Complete()) {
            for (BSTR name : names) SysFreeString(name);
            return false;
        }
        // Prefilled so that ids the object leaves unset are sent as DISPID_UNKNOWN.
        std::vector<DISPID> ids(count, DISPID_UNKNOWN);
        out.I32(object->GetIDsOfNames(iid, names.data(), count, locale, ids.data()));
        for (DISPID id : ids) out.I32(id);
        for (BSTR name : names) SysFreeString(name);
        return true;
    }
    case kInvoke: return StubInvoke(object, in, out, connection);
    default: return false;
    }
}

}  // namespace platform::com::marshal
