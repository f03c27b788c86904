#pragma once

// The base of a dispatch event sink that is part of its owner object: it
// answers IUnknown, IDispatch and the event interface *pdiid, counts no
// references (the owner keeps it alive as long as a source may call it) and
// passes every Invoke to the owner:
//
//     HRESULT T::DispEventInvoke(UINT sourceId, DISPID dispId, WORD flags, DISPPARAMS* params, VARIANT* result);
//
// The event cookie is kNotAdvised while the sink is not connected.
#include "platform/base/win_errors.h"
#include "platform/com/atl/connection_helpers.h"
#include "platform/com/dispatch.h"

template <UINT SourceId, class T, const IID* pdiid>
class IDispEventSimpleImpl : public IDispatch {
public:
    static constexpr DWORD kNotAdvised = 0xFEFEFEFE;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override
    {
        if (object == nullptr) return E_POINTER;
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDispatch) || IsEqualIID(iid, *pdiid)) {
            *object = static_cast<IDispatch*>(this);
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }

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
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID dispId, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                                     EXCEPINFO*, UINT*) override
    {
        return static_cast<T*>(this)->DispEventInvoke(SourceId, dispId, flags, params, result);
    }

    // Fails with CONNECT_E_ADVISELIMIT while already connected.
    HRESULT DispEventAdvise(IUnknown* source)
    {
        if (m_dwEventCookie != kNotAdvised) return CONNECT_E_ADVISELIMIT;
        return AtlAdvise(source, static_cast<IDispatch*>(this), *pdiid, &m_dwEventCookie);
    }
    HRESULT DispEventUnadvise(IUnknown* source)
    {
        if (m_dwEventCookie == kNotAdvised) return S_FALSE;
        const HRESULT hr = AtlUnadvise(source, *pdiid, m_dwEventCookie);
        m_dwEventCookie = kNotAdvised;
        return hr;
    }

    DWORD m_dwEventCookie = kNotAdvised;
};
