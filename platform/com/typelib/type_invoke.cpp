// Invoke: a late-bound call of an interface's method by dispatch
// identifier. The arguments (last first in DISPPARAMS) are converted to the
// parameters' types: values by VariantChangeType, interfaces by
// QueryInterface, out and in/out values must come by reference to their own
// type (an in/out variant may also come as the argument itself), a retval
// parameter fills the result. A failure of the method comes back as
// DISP_E_EXCEPTION with its HRESULT in the exception's scode; a success
// code comes back as it is (the HAL's positive answers stay visible).
#include <cstring>
#include <vector>

#include "platform/com/typelib/interface_calls.h"
#include "platform/com/typelib/type_library.h"

namespace platform::com::typelib {

namespace {

// Limits the arguments the caller passes; a retval parameter is not counted.
constexpr UINT kMaxArguments = 32;

// Accepts the two plain interface types and a pointer to a named interface. The iid is also
// written for a named type that turns out not to be an interface, so it counts only when the
// result is true.
bool IsInterfaceType(TypeLibrary& library, const TypeRef& type, GUID* iid)
{
    if (type.vt == VT_UNKNOWN || type.vt == VT_DISPATCH) {
        *iid = type.vt == VT_UNKNOWN ? IID_IUnknown : IID_IDispatch;
        return true;
    }
    if (type.vt != VT_PTR || type.inner.empty() || type.inner[0].vt != VT_USERDEFINED) return false;
    ITypeInfo* info = nullptr;
    if (FAILED(library.FindType(type.inner[0].name, &info))) return false;
    // The cast needs every type FindType returns, imported ones included, to be a TypeInformation.
    const TypeDescription& found = static_cast<TypeInformation*>(info)->Description();
    const bool isInterface = found.kind == TypeKind::Interface || found.kind == TypeKind::Dispatch;
    *iid = ToGuid(found.guid);
    info->Release();
    return isInterface;
}

// What one call holds until it ends.
struct CallState {
    std::vector<VARIANT> converted;
    std::vector<IUnknown*> interfaces;
    VARIANT retval{};
    VARTYPE retvalType = VT_EMPTY;
    // Runs on every way out of Invoke, so an argument that fails late still frees what earlier
    // ones acquired.
    ~CallState()
    {
        for (VARIANT& v : converted) VariantClear(&v);
        for (IUnknown* i : interfaces)
            if (i != nullptr) i->Release();
        if (retvalType != VT_EMPTY && retvalType != VT_VARIANT) {
            // The method wrote only the payload, so the type must be set before VariantClear can
            // free a string or release an interface.
            retval.vt = retvalType;
            VariantClear(&retval);
        } else if (retvalType == VT_VARIANT) {
            VariantClear(&retval);
        }
    }
};

HRESULT ArgumentFor(TypeLibrary& library, const Parameter& parameter, VARIANT& argument, CallState& state,
                    CallArgument& out)
{
    const TypeRef& type = parameter.type;
    if ((parameter.direction & kParamOut) == 0) {
        GUID iid{};
        if (IsInterfaceType(library, type, &iid)) {
            // A plain copy that owns nothing. It lets a by-reference interface be read as a direct
            // one without changing the caller's argument, and it must not be cleared.
            VARIANT view = argument;
            if (view.vt == (VT_BYREF | VT_UNKNOWN) || view.vt == (VT_BYREF | VT_DISPATCH)) {
                view.vt &= static_cast<VARTYPE>(~VT_BYREF);
                view.punkVal = *argument.ppunkVal;
            }
            // Empty, null and a null interface pointer all reach the method as a null pointer.
            if (view.vt == VT_EMPTY || view.vt == VT_NULL ||
                ((view.vt == VT_UNKNOWN || view.vt == VT_DISPATCH) && view.punkVal == nullptr)) {
                out.pointer = nullptr;
                return S_OK;
            }
            if (view.vt != VT_UNKNOWN && view.vt != VT_DISPATCH) return DISP_E_TYPEMISMATCH;
            void* asked = nullptr;
            if (FAILED(view.punkVal->QueryInterface(iid, &asked))) return DISP_E_TYPEMISMATCH;
            // The reference gained from QueryInterface is kept until the call is over and released
            // by CallState.
            state.interfaces.push_back(static_cast<IUnknown*>(asked));
            out.pointer = asked;
            return S_OK;
        }
        if (type.vt == VT_PTR || type.vt == VT_USERDEFINED || type.vt == VT_SAFEARRAY || type.vt == VT_VARIANT ||
            type.vt == VT_DECIMAL) {
            return DISP_E_BADVARTYPE;  // no supplied method takes these by value
        }
        VARIANT value;
        VariantInit(&value);
        const HRESULT hr = VariantChangeType(&value, &argument, 0, type.vt);
        if (FAILED(hr)) return DISP_E_TYPEMISMATCH;
        // Kept because the conversion may have allocated, for example a string made from a number,
        // and the method uses it during the call.
        state.converted.push_back(value);
        // The members of the variant's union start at the same place, so copying from llVal works
        // whatever type the value has.
        std::memcpy(&out, &value.llVal, sizeof out);
        return S_OK;
    }
    if (type.vt != VT_PTR || type.inner.empty()) return DISP_E_BADVARTYPE;
    const VARTYPE pointed = type.inner[0].vt;
    if (pointed == VT_VARIANT) {
        // A variant passed directly is written in place, in the caller's own argument array.
        out.pointer = argument.vt == (VT_BYREF | VT_VARIANT) ? argument.pvarVal : &argument;
        return S_OK;
    }
    // No conversion is tried, since the method writes through this pointer: a VT_I4 target takes
    // VT_BYREF | VT_I4 and refuses VT_BYREF | VT_I2.
    if (argument.vt != (VT_BYREF | pointed) || argument.byref == nullptr) return DISP_E_TYPEMISMATCH;
    out.pointer = argument.byref;
    return S_OK;
}

}  // namespace

HRESULT TypeInformation::Invoke(PVOID instance, MEMBERID member, WORD flags, DISPPARAMS* params, VARIANT* result,
                                EXCEPINFO* exception, UINT* argumentError)
{
    if (instance == nullptr || params == nullptr) return E_INVALIDARG;
    const TypeDescription& type = Description();
    // This index counts the interface's own functions, without inherited ones, and is also what
    // the caller function receives.
    const int index = FunctionOf(member, flags);
    if (index < 0) return DISP_E_MEMBERNOTFOUND;
    const InterfaceCaller caller = FindInterfaceCaller(ToGuid(type.guid));
    if (caller == nullptr) return DISP_E_MEMBERNOTFOUND;
    const Function& function = type.functions[index];
    if (params->cNamedArgs != 0) {
        // The only named argument allowed is the new value of a property put. It is first in
        // rgvarg, which the reversed order below maps to the last parameter.
        const bool put = (function.invokeKind & kInvokePropertyPut) != 0 && params->cNamedArgs == 1 &&
                         params->rgdispidNamedArgs != nullptr && params->rgdispidNamedArgs[0] == DISPID_PROPERTYPUT;
        if (!put) return DISP_E_NONAMEDARGS;
    }
    size_t wanted = 0;
    for (const Parameter& p : function.parameters) wanted += (p.direction & kParamRetval) != 0 ? 0 : 1;
    if (params->cArgs != wanted || params->cArgs > kMaxArguments || (params->cArgs != 0 && params->rgvarg == nullptr))
        return DISP_E_BADPARAMCOUNT;

    CallState state;
    // Each parameter adds at most one value, so push_back never has to grow the vector while a
    // converted value has no owner yet.
    state.converted.reserve(function.parameters.size());
    std::vector<CallArgument> arguments(function.parameters.size());
    UINT given = 0;
    for (size_t i = 0; i < function.parameters.size(); ++i) {
        const Parameter& parameter = function.parameters[i];
        if ((parameter.direction & kParamRetval) != 0) {
            if (parameter.type.vt != VT_PTR || parameter.type.inner.empty()) return DISP_E_BADVARTYPE;
            // Set before the call, so that CallState frees whatever the method stores even if it
            // then fails.
            state.retvalType = parameter.type.inner[0].vt;
            VariantInit(&state.retval);
            arguments[i].pointer = state.retvalType == VT_VARIANT ? static_cast<void*>(&state.retval)
                                                                  : static_cast<void*>(&state.retval.llVal);
            continue;
        }
        // Arguments come last first: with three of them, the parameters take positions 2, 1 and 0.
        // Retval parameters are skipped above and use up no position.
        const UINT position = params->cArgs - 1 - given++;
        const HRESULT hr = ArgumentFor(m_library, parameter, params->rgvarg[position], state, arguments[i]);
        if (FAILED(hr)) {
            // The position in rgvarg is reported, not the parameter's number.
            if (argumentError != nullptr) *argumentError = position;
            return hr;
        }
    }
    const HRESULT hr = caller(instance, static_cast<size_t>(index), arguments.data());
    if (FAILED(hr)) {
        if (exception != nullptr) {
            *exception = EXCEPINFO{};
            exception->scode = hr;
        }
        return DISP_E_EXCEPTION;
    }
    if (state.retvalType != VT_EMPTY && result != nullptr) {
        // Releases what result held before, so the caller must pass an initialized VARIANT.
        VariantClear(result);
        if (state.retvalType == VT_VARIANT) {
            *result = state.retval;
        } else {
            *result = state.retval;
            result->vt = state.retvalType;
        }
        // The bitwise copy moved ownership to result; without this reset CallState would free the
        // same string or interface again.
        VariantInit(&state.retval);
        state.retvalType = VT_EMPTY;
    }
    return hr;
}

}  // namespace platform::com::typelib
