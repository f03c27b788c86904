#pragma once

// Internal: which variant types the stand-in knows.
#include "platform/com/variant.h"

namespace platform::com {

// A plain (not by-reference, not array) type a VARIANT can hold by value.
inline bool IsValueType(VARTYPE base)
{
    switch (base) {
    case VT_EMPTY:
    case VT_NULL:
    case VT_I2:
    case VT_I4:
    case VT_R4:
    case VT_R8:
    case VT_CY:
    case VT_DATE:
    case VT_BSTR:
    case VT_DISPATCH:
    case VT_ERROR:
    case VT_BOOL:
    case VT_UNKNOWN:
    case VT_DECIMAL:
    case VT_I1:
    case VT_UI1:
    case VT_UI2:
    case VT_UI4:
    case VT_I8:
    case VT_UI8:
    case VT_INT:
    case VT_UINT: return true;
    default: return false;
    }
}

inline bool IsKnownVariantType(VARTYPE vt)
{
    const VARTYPE flags = vt & static_cast<VARTYPE>(~VT_TYPEMASK);
    const VARTYPE base = vt & VT_TYPEMASK;
    if ((flags & ~(VT_ARRAY | VT_BYREF)) != 0) return false;
    if ((flags & VT_ARRAY) != 0)
        return (IsValueType(base) || base == VT_VARIANT) && base != VT_EMPTY && base != VT_NULL;
    if ((flags & VT_BYREF) != 0)
        return (IsValueType(base) || base == VT_VARIANT) && base != VT_EMPTY && base != VT_NULL;
    return IsValueType(base);
}

}  // namespace platform::com
