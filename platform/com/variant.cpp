/*
 * Resets, frees and duplicates variants by what their type word says they own. VariantClear ends
 * by calling VariantInit, and VariantCopy builds its duplicate aside before it clears the
 * destination, so on success both leave a variant that can be cleared again. A type with VT_BYREF
 * owns nothing: its pointer is neither followed nor freed.
 */
#include "platform/com/variant.h"

#include "platform/base/win_errors.h"
#include "platform/com/dispatch.h"
#include "platform/com/safearray.h"
#include "platform/com/variant_types.h"

using platform::com::IsKnownVariantType;

void VariantInit(VARIANTARG* variant)
{
    if (variant == nullptr) return;
    variant->vt = VT_EMPTY;
    variant->wReserved1 = 0;
    variant->wReserved2 = 0;
    variant->wReserved3 = 0;
    variant->llVal = 0;
    variant->record.pRecInfo = nullptr;
}

HRESULT VariantClear(VARIANTARG* variant)
{
    if (variant == nullptr) return E_INVALIDARG;
    if (!IsKnownVariantType(variant->vt)) return DISP_E_BADVARTYPE;
    if ((variant->vt & VT_BYREF) == 0) {
        if ((variant->vt & VT_ARRAY) != 0) {
            // A failure here returns before the reset, so the variant keeps its type and array
            // pointer.
            const HRESULT hr = SafeArrayDestroy(variant->parray);
            if (FAILED(hr)) return hr;
        } else if (variant->vt == VT_BSTR) {
            SysFreeString(variant->bstrVal);
        } else if (variant->vt == VT_UNKNOWN || variant->vt == VT_DISPATCH) {
            if (variant->punkVal != nullptr) variant->punkVal->Release();
        }
    }
    VariantInit(variant);
    return S_OK;
}

HRESULT VariantCopy(VARIANTARG* destination, const VARIANTARG* source)
{
    if (destination == nullptr || source == nullptr) return E_INVALIDARG;
    if (destination == source) return S_OK;
    if (!IsKnownVariantType(source->vt)) return DISP_E_BADVARTYPE;
    VARIANT copy = *source;
    if ((source->vt & VT_BYREF) == 0) {
        if ((source->vt & VT_ARRAY) != 0) {
            const HRESULT hr = SafeArrayCopy(source->parray, &copy.parray);
            if (FAILED(hr)) return hr;
        } else if (source->vt == VT_BSTR && source->bstrVal != nullptr) {
            // Copying by byte length keeps embedded nulls and an odd last byte.
            copy.bstrVal = SysAllocStringByteLen(reinterpret_cast<const char*>(source->bstrVal),
                                                 SysStringByteLen(source->bstrVal));
            if (copy.bstrVal == nullptr) return E_OUTOFMEMORY;
        } else if ((source->vt == VT_UNKNOWN || source->vt == VT_DISPATCH) && source->punkVal != nullptr) {
            source->punkVal->AddRef();
        }
    }
    // Cleared only now, when the copy owns its string, array or reference: a failed copy leaves
    // the destination as it was, and an interface held by both isn't released to zero in between.
    const HRESULT hr = VariantClear(destination);
    if (FAILED(hr)) {
        VariantClear(&copy);
        return hr;
    }
    *destination = copy;
    return S_OK;
}
