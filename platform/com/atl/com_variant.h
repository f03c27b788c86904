#pragma once

// CComVariant: a VARIANT that frees what it holds. It adds no data, so it
// keeps the VARIANT layout and can be passed where a VARIANT* is expected.
#include "platform/base/bstr.h"
#include "platform/com/dispatch.h"
#include "platform/com/safearray.h"
#include "platform/com/variant.h"

class CComVariant : public VARIANT {
public:
    CComVariant() { VariantInit(this); }
    CComVariant(const VARIANT& other)
    {
        VariantInit(this);
        VariantCopy(this, &other);
    }
    CComVariant(const CComVariant& other) : CComVariant(static_cast<const VARIANT&>(other)) {}
    CComVariant(LPCOLESTR text)
    {
        VariantInit(this);
        vt = VT_BSTR;
        bstrVal = SysAllocString(text);
    }
    CComVariant(bool value)
    {
        VariantInit(this);
        vt = VT_BOOL;
        boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
    }
    CComVariant(BYTE value)
    {
        VariantInit(this);
        vt = VT_UI1;
        bVal = value;
    }
    CComVariant(SHORT value)
    {
        VariantInit(this);
        vt = VT_I2;
        iVal = value;
    }
    // VT_I4 unless another 32-bit integer type (VT_INT, VT_ERROR) is named.
    CComVariant(LONG value, VARTYPE type = VT_I4)
    {
        VariantInit(this);
        vt = type;
        lVal = value;
    }
    // VT_UI4 unless VT_UINT is named.
    CComVariant(ULONG value, VARTYPE type = VT_UI4)
    {
        VariantInit(this);
        vt = type;
        ulVal = value;
    }
    CComVariant(LONGLONG value)
    {
        VariantInit(this);
        vt = VT_I8;
        llVal = value;
    }
    CComVariant(ULONGLONG value)
    {
        VariantInit(this);
        vt = VT_UI8;
        ullVal = value;
    }
    CComVariant(float value)
    {
        VariantInit(this);
        vt = VT_R4;
        fltVal = value;
    }
    CComVariant(double value)
    {
        VariantInit(this);
        vt = VT_R8;
        dblVal = value;
    }
    CComVariant(IUnknown* object)
    {
        VariantInit(this);
        vt = VT_UNKNOWN;
        punkVal = object;
        if (object != nullptr) object->AddRef();
    }
    CComVariant(IDispatch* object)
    {
        VariantInit(this);
        vt = VT_DISPATCH;
        pdispVal = object;
        if (object != nullptr) object->AddRef();
    }
    // A copy of the array, typed VT_ARRAY | elementType.
    CComVariant(const SAFEARRAY* array, VARTYPE elementType)
    {
        VariantInit(this);
        SAFEARRAY* copy = nullptr;
        if (SUCCEEDED(SafeArrayCopy(const_cast<SAFEARRAY*>(array), &copy)) && copy != nullptr) {
            vt = static_cast<VARTYPE>(VT_ARRAY | elementType);
            parray = copy;
        }
    }
    ~CComVariant() { VariantClear(this); }

    CComVariant& operator=(const CComVariant& other)
    {
        Copy(&other);
        return *this;
    }
    CComVariant& operator=(const VARIANT& other)
    {
        Copy(&other);
        return *this;
    }

    HRESULT Clear() { return VariantClear(this); }
    HRESULT Copy(const VARIANT* source) { return VariantCopy(this, source); }
    // Converts in place, or from source when one is given.
    HRESULT ChangeType(VARTYPE type, const VARIANT* source = nullptr)
    {
        return VariantChangeType(this, source != nullptr ? source : this, 0, type);
    }
    // Takes over the content of source, which becomes VT_EMPTY.
    HRESULT Attach(VARIANT* source)
    {
        if (source == nullptr) return E_INVALIDARG;
        const HRESULT hr = Clear();
        if (FAILED(hr)) return hr;
        *static_cast<VARIANT*>(this) = *source;
        source->vt = VT_EMPTY;
        return S_OK;
    }
    // Hands the content to target (cleared first); this becomes VT_EMPTY.
    HRESULT Detach(VARIANT* target)
    {
        if (target == nullptr) return E_POINTER;
        const HRESULT hr = VariantClear(target);
        if (FAILED(hr)) return hr;
        *target = *static_cast<VARIANT*>(this);
        vt = VT_EMPTY;
        return S_OK;
    }
};
static_assert(sizeof(CComVariant) == sizeof(VARIANT));
