#pragma once

// IDispatchImpl: the IDispatch half of a dual interface. With the type
// library named (its identifier and version) the interface's type
// information answers: GetIDsOfNames by its names, Invoke by its dispatch
// identifiers into the interface's own slots. Without one there is no type
// information and no member is reached by name or identifier.
//
//     class CThing : public CComObjectRootEx<CComSingleThreadModel>,
//                    public IDispatchImpl<IThing, &IID_IThing, &LIBID_ThingLib, 1, 0> {...};
#include "platform/base/win_errors.h"
#include "platform/com/dispatch.h"
#include "platform/com/type_info.h"

template <class Interface, const IID* piid = nullptr, const GUID* plibid = nullptr, WORD wMajor = 1, WORD wMinor = 0>
class IDispatchImpl : public Interface {
public:
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override
    {
        if (count == nullptr) return E_POINTER;
        ITypeInfo* info = nullptr;
        *count = SUCCEEDED(TypeInfo(&info)) ? 1 : 0;
        if (info != nullptr) info->Release();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID, ITypeInfo** typeInfo) override
    {
        if (typeInfo == nullptr) return E_POINTER;
        *typeInfo = nullptr;
        if (plibid == nullptr) return E_NOTIMPL;
        if (index != 0) return DISP_E_BADINDEX;
        return TypeInfo(typeInfo);
    }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* dispIds) override
    {
        ITypeInfo* info = nullptr;
        if (FAILED(TypeInfo(&info))) {
            if (dispIds != nullptr)
                for (UINT i = 0; i < count; ++i) dispIds[i] = DISPID_UNKNOWN;
            return DISP_E_UNKNOWNNAME;
        }
        const HRESULT hr = info->GetIDsOfNames(names, count, dispIds);
        info->Release();
        return hr;
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID dispId, REFIID iid, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                                     EXCEPINFO* exception, UINT* argumentError) override
    {
        ITypeInfo* info = nullptr;
        if (FAILED(TypeInfo(&info))) return DISP_E_MEMBERNOTFOUND;
        if (!IsEqualIID(iid, IID_NULL)) {
            info->Release();
            return DISP_E_UNKNOWNINTERFACE;
        }
        const HRESULT hr =
            info->Invoke(static_cast<Interface*>(this), dispId, flags, params, result, exception, argumentError);
        info->Release();
        return hr;
    }

private:
    static HRESULT TypeInfo(ITypeInfo** info)
    {
        *info = nullptr;
        if (plibid == nullptr || piid == nullptr) return E_NOTIMPL;
        return platform::com::InterfaceTypeInfo(*plibid, wMajor, wMinor, *piid, info);
    }
};
