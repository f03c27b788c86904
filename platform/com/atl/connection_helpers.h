#pragma once

// Connecting a sink to an object's connection point and disconnecting it.
#include "platform/base/win_errors.h"
#include "platform/com/atl/com_ptr.h"
#include "platform/com/connection_points.h"

// Advises sink on the connection point of iid that container offers; the
// cookie is written only on success.
inline HRESULT AtlAdvise(IUnknown* container, IUnknown* sink, REFIID iid, LPDWORD cookie)
{
    if (container == nullptr || sink == nullptr || cookie == nullptr) return E_INVALIDARG;
    CComQIPtr<IConnectionPointContainer> points(container);
    if (!points) return E_NOINTERFACE;
    CComPtr<IConnectionPoint> point;
    HRESULT hr = points->FindConnectionPoint(iid, &point);
    if (FAILED(hr)) return hr;
    DWORD made = 0;
    hr = point->Advise(sink, &made);
    if (SUCCEEDED(hr)) *cookie = made;
    return hr;
}

inline HRESULT AtlUnadvise(IUnknown* container, REFIID iid, DWORD cookie)
{
    if (container == nullptr) return E_INVALIDARG;
    CComQIPtr<IConnectionPointContainer> points(container);
    if (!points) return E_NOINTERFACE;
    CComPtr<IConnectionPoint> point;
    HRESULT hr = points->FindConnectionPoint(iid, &point);
    if (FAILED(hr)) return hr;
    return point->Unadvise(cookie);
}
