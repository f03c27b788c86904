#pragma once

// The capture pipeline's module interface, as far as the adapter calls it:
// the feature query of the image-processing module goes through Control.
#include "platform/com/dispatch.h"
#include "platform/com/interface_id.h"
#include "platform/com/variant.h"

inline constexpr IID IID_IPYRModule = {0x699829B9, 0xC68F, 0x4EC1, {0x8F, 0x14, 0x63, 0xAA, 0x81, 0x24, 0x40, 0x94}};

class IPYRModule : public IDispatch {
public:
    virtual HRESULT STDMETHODCALLTYPE Control(LONG lCC, BSTR strXMLIn, BSTR* pstrXMLOut, VARIANT* pvBufIn,
                                              VARIANT* pvBufOut) = 0;
    virtual HRESULT STDMETHODCALLTYPE Configure(IUnknown* reserved1, IUnknown* modPrecursor, IUnknown* reserved3,
                                                IUnknown* controller, BSTR strSettings) = 0;
    virtual HRESULT STDMETHODCALLTYPE Produce(IUnknown* plData) = 0;
};
J82_INTERFACE_ID(IPYRModule, IID_IPYRModule);
