/*
 * Declares the interfaces through which an object sends events to sinks it does not know in
 * advance. A client asks the object for IConnectionPointContainer, finds the point for an event
 * interface by its IID, and passes its sink to Advise. The cookie it gets back is what later ends
 * the connection through Unadvise. AtlAdvise and AtlUnadvise follow this path.
 */
#pragma once

// Connection points: how an object offers outgoing (event) interfaces and
// how sinks connect to them.
#include "platform/com/unknown.h"

// One live connection as IEnumConnections::Next reports it. The caller owns a reference on pUnk
// and must release it.
struct CONNECTDATA {
    IUnknown* pUnk;
    DWORD dwCookie;
};
using LPCONNECTDATA = CONNECTDATA*;

// Declared early because points and containers refer to each other.
class IConnectionPoint;
class IConnectionPointContainer;

inline constexpr IID IID_IEnumConnections = {
    0xB196B287, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
inline constexpr IID IID_IConnectionPoint = {
    0xB196B286, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
inline constexpr IID IID_IEnumConnectionPoints = {
    0xB196B285, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
inline constexpr IID IID_IConnectionPointContainer = {
    0xB196B284, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};

// Next returns S_FALSE when it delivers fewer than count items. The order of the virtual methods
// fixes their slots, so it must not change here or in the interfaces below.
class IEnumConnections : public IUnknown {
public:
    virtual HRESULT STDMETHODCALLTYPE Next(ULONG count, LPCONNECTDATA connections, ULONG* fetched) = 0;
    virtual HRESULT STDMETHODCALLTYPE Skip(ULONG count) = 0;
    virtual HRESULT STDMETHODCALLTYPE Reset() = 0;
    virtual HRESULT STDMETHODCALLTYPE Clone(IEnumConnections** copy) = 0;
};
J82_INTERFACE_ID(IEnumConnections, IID_IEnumConnections);

class IConnectionPoint : public IUnknown {
public:
    virtual HRESULT STDMETHODCALLTYPE GetConnectionInterface(IID* iid) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetConnectionPointContainer(IConnectionPointContainer** container) = 0;
    // The cookie is valid only at the point that issued it.
    virtual HRESULT STDMETHODCALLTYPE Advise(IUnknown* sink, DWORD* cookie) = 0;
    virtual HRESULT STDMETHODCALLTYPE Unadvise(DWORD cookie) = 0;
    virtual HRESULT STDMETHODCALLTYPE EnumConnections(IEnumConnections** connections) = 0;
};
J82_INTERFACE_ID(IConnectionPoint, IID_IConnectionPoint);

class IEnumConnectionPoints : public IUnknown {
public:
    virtual HRESULT STDMETHODCALLTYPE Next(ULONG count, IConnectionPoint** points, ULONG* fetched) = 0;
    virtual HRESULT STDMETHODCALLTYPE Skip(ULONG count) = 0;
    virtual HRESULT STDMETHODCALLTYPE Reset() = 0;
    virtual HRESULT STDMETHODCALLTYPE Clone(IEnumConnectionPoints** copy) = 0;
};
J82_INTERFACE_ID(IEnumConnectionPoints, IID_IEnumConnectionPoints);

class IConnectionPointContainer : public IUnknown {
public:
    virtual HRESULT STDMETHODCALLTYPE EnumConnectionPoints(IEnumConnectionPoints** points) = 0;
    virtual HRESULT STDMETHODCALLTYPE FindConnectionPoint(REFIID iid, IConnectionPoint** point) = 0;
};
J82_INTERFACE_ID(IConnectionPointContainer, IID_IConnectionPointContainer);
