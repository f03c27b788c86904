#pragma once

// IRasterBlockDescriptor's methods over the values of a class that keeps a
// description (Derived):
//   HRESULT ReadValues(DescriptorValues&);        every value
//   HRESULT WriteValues(const DescriptorValues&); every value at once
//   HRESULT ReadField(DescriptorField, LONG&);
//   HRESULT WriteField(DescriptorField, LONG);
// Copies go through the other descriptor's own getters and setters, so any
// implementation of the interface can be copied to or from.
#include "platform/com/atl/atl.h"
#include "rasterbuffers/descriptor_fields.h"
#include "rasterbuffers/descriptor_xml.h"

namespace rasterbuffers {

template <class Derived>
class DescriptorMethods : public IDispatchImpl<IRasterBlockDescriptor, &IID_IRasterBlockDescriptor> {
public:
#define J82_FIELD_METHODS(Name)                                 \
    HRESULT STDMETHODCALLTYPE Get##Name(LONG* value) override   \
    {                                                           \
        if (value == nullptr) return E_POINTER;                 \
        return Self().ReadField(DescriptorField::Name, *value); \
    }                                                           \
    HRESULT STDMETHODCALLTYPE Set##Name(LONG value) override { return Self().WriteField(DescriptorField::Name, value); }
    J82_DESCRIPTOR_FIELDS(J82_FIELD_METHODS)
#undef J82_FIELD_METHODS

    HRESULT STDMETHODCALLTYPE CopyTo(IRasterBlockDescriptor* target) override
    {
        if (target == nullptr) return E_POINTER;
        DescriptorValues values{};
        const HRESULT hr = Self().ReadValues(values);
        return FAILED(hr) ? hr : WriteDescriptor(target, values);
    }

    HRESULT STDMETHODCALLTYPE CopyFrom(IRasterBlockDescriptor* source) override
    {
        if (source == nullptr) return E_POINTER;
        DescriptorValues values{};
        const HRESULT hr = ReadDescriptor(source, values);
        return FAILED(hr) ? hr : Self().WriteValues(values);
    }

    HRESULT STDMETHODCALLTYPE GetDescriptionXml(BSTR* xml) override
    {
        if (xml == nullptr) return E_POINTER;
        *xml = nullptr;
        DescriptorValues values{};
        const HRESULT hr = Self().ReadValues(values);
        if (FAILED(hr)) return hr;
        const std::u16string text = DescriptionToXml(values);
        *xml = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
        return *xml != nullptr ? S_OK : E_OUTOFMEMORY;
    }

    HRESULT STDMETHODCALLTYPE SetDescriptionXml(BSTR xml) override
    {
        DescriptorValues values{};
        HRESULT hr = Self().ReadValues(values);
        if (FAILED(hr)) return hr;
        hr = DescriptionFromXml(xml, values);
        return FAILED(hr) ? hr : Self().WriteValues(values);
    }

private:
    Derived& Self() { return static_cast<Derived&>(*this); }
};

}  // namespace rasterbuffers
