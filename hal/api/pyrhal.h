#pragma once

// The HAL type library PYRHALLib ("PYRHAL.tlb", version 1.0), as importing
// it declares it: the HAL interface IPYRHAL and its event dispinterface
// IPYRHALEvents. The library's file comes with the system; the HAL's
// modules register the interfaces' proxies and stubs and their calls
// (hal/marshal).
#include "platform/com/dispatch.h"
#include "platform/com/guid.h"
#include "platform/com/variant.h"

// {9BE72FD6-6CEC-4E5F-8FBF-DD11A98B9A36}
inline constexpr GUID LIBID_PYRHALLib = {0x9BE72FD6, 0x6CEC, 0x4E5F, {0x8F, 0xBF, 0xDD, 0x11, 0xA9, 0x8B, 0x9A, 0x36}};
// {7844D642-12BB-435B-B110-636EBA93D706}
inline constexpr IID IID_IPYRHAL = {0x7844D642, 0x12BB, 0x435B, {0xB1, 0x10, 0x63, 0x6E, 0xBA, 0x93, 0xD7, 0x06}};
// {49297061-DDA0-4B33-B9AE-B39F47EF854D}
inline constexpr IID DIID_IPYRHALEvents = {
    0x49297061, 0xDDA0, 0x4B33, {0xB9, 0xAE, 0xB3, 0x9F, 0x47, 0xEF, 0x85, 0x4D}};

// Dual interface: the seven IDispatch slots, then these four.
class IPYRHAL : public IDispatch {
public:
    virtual HRESULT STDMETHODCALLTYPE LockScanner(LONG lPID, LONG* lpStatus, DWORD dwTimeout) = 0;
    virtual HRESULT STDMETHODCALLTYPE UnlockScanner(LONG* lpStatus) = 0;
    virtual HRESULT STDMETHODCALLTYPE Control(LONG lCC, BSTR strXMLIn, BSTR* strXMLOut, VARIANT* pvBufIn,
                                              VARIANT* pvBufOut) = 0;
    virtual HRESULT STDMETHODCALLTYPE Read(BSTR strMMRasterName, BSTR strMMMetaData, LONG lSessionBoundary) = 0;
};
J82_INTERFACE_ID(IPYRHAL, IID_IPYRHAL);

// The event dispinterface: only IDispatch's slots; its events have no
// fixed dispatch identifiers and none is ever fired.
class IPYRHALEvents : public IDispatch {};
J82_INTERFACE_ID(IPYRHALEvents, DIID_IPYRHALEvents);
