#pragma once

// IDispatchImpl: the IDispatch half of a dual interface. The stand-in has no
// type libraries, so there is no type information and no member can be
// reached by name or dispatch identifier: callers use the interface's own
// slots, as every caller in this system does.
//
//     class CThing : public CComObjectRootEx<CComSingleThreadModel>, public IDispatchImpl<IThing, &IID_IThing> {...};
#include "platform/base/win_errors.h"
#include "platform/com/dispatch.h"

template <class Interface, const IID* piid = nullptr, const GUID* plibid = nullptr, WORD wMajor = 1, WORD wMinor = 0>
class IDispatchImpl : public Interface {
public:
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override
    {
        if (count == nullptr) return E_POINTER;
        *count = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo** typeInfo) override
    {
        if (typeInfo != nullptr) *typeInfo = nullptr;
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT count, LCID, DISPID* dispIds) override
    {
        if (dispIds != nullptr)
            for (UINT i = 0; i < count; ++i) dispIds[i] = DISPID_UNKNOWN;
        return DISP_E_UNKNOWNNAME;
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override
    {
        return DISP_E_MEMBERNOTFOUND;
    }
};
