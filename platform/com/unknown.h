#pragma once

// IUnknown: the base of every COM interface. Interfaces are abstract classes
// without virtual destructors, their methods in the order Windows gives
// them, so their tables of virtual methods have the Windows slot order.
#include "platform/com/guid.h"
#include "platform/com/interface_id.h"

inline constexpr IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

class IUnknown {
public:
    virtual HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) = 0;
    virtual ULONG STDMETHODCALLTYPE AddRef() = 0;
    virtual ULONG STDMETHODCALLTYPE Release() = 0;
};
J82_INTERFACE_ID(IUnknown, IID_IUnknown);

using LPUNKNOWN = IUnknown*;
