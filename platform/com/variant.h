#pragma once

// VARIANT with the Windows layout of the build's bitness: the type word,
// three reserved words, then a 16-byte union (24 bytes in all on 64 bits);
// a VT_DECIMAL value covers the whole VARIANT, its reserved word on the type
// word. Conversions cover the types the system passes: the integer types,
// VT_R4/VT_R8, VT_BOOL, VT_BSTR, VT_UNKNOWN/VT_DISPATCH, VT_ERROR and arrays
// (copied, never converted); currency, date and decimal values are copied
// and cleared but convert only to their own type.
#include <cstddef>

#include "platform/base/bstr.h"
#include "platform/base/export.h"
#include "platform/base/win_types.h"

class IUnknown;
class IDispatch;
struct SAFEARRAY;

using VARTYPE = USHORT;
using VARIANT_BOOL = SHORT;
using FLOAT = float;
using DOUBLE = double;
using DATE = double;
using LCID = DWORD;

constexpr VARIANT_BOOL VARIANT_TRUE = -1;
constexpr VARIANT_BOOL VARIANT_FALSE = 0;

enum VARENUM : VARTYPE {
    VT_EMPTY = 0,
    VT_NULL = 1,
    VT_I2 = 2,
    VT_I4 = 3,
    VT_R4 = 4,
    VT_R8 = 5,
    VT_CY = 6,
    VT_DATE = 7,
    VT_BSTR = 8,
    VT_DISPATCH = 9,
    VT_ERROR = 10,
    VT_BOOL = 11,
    VT_VARIANT = 12,
    VT_UNKNOWN = 13,
    VT_DECIMAL = 14,
    VT_I1 = 16,
    VT_UI1 = 17,
    VT_UI2 = 18,
    VT_UI4 = 19,
    VT_I8 = 20,
    VT_UI8 = 21,
    VT_INT = 22,
    VT_UINT = 23,
    VT_VECTOR = 0x1000,
    VT_ARRAY = 0x2000,
    VT_BYREF = 0x4000,
    VT_TYPEMASK = 0x0FFF,
};

// Currency: a 64-bit integer of ten-thousandths.
union CY {
    struct {
        ULONG Lo;
        LONG Hi;
    };
    LONGLONG int64;
};
static_assert(sizeof(CY) == 8);

// A 96-bit integer Hi32:Lo64 with a power-of-ten scale (0..28) and a sign
// (0x80 negative).
struct DECIMAL {
    USHORT wReserved;
    BYTE scale;
    BYTE sign;
    ULONG Hi32;
    ULONGLONG Lo64;
};
static_assert(sizeof(DECIMAL) == 16);
static_assert(offsetof(DECIMAL, Lo64) == 8);

constexpr BYTE DECIMAL_NEG = 0x80;

struct VARIANT {
    union {
        struct {
            VARTYPE vt;
            WORD wReserved1;
            WORD wReserved2;
            WORD wReserved3;
            union {
                LONGLONG llVal;
                LONG lVal;
                BYTE bVal;
                SHORT iVal;
                FLOAT fltVal;
                DOUBLE dblVal;
                VARIANT_BOOL boolVal;
                SCODE scode;
                DATE date;
                CY cyVal;
                BSTR bstrVal;
                IUnknown* punkVal;
                IDispatch* pdispVal;
                SAFEARRAY* parray;
                BYTE* pbVal;
                SHORT* piVal;
                LONG* plVal;
                LONGLONG* pllVal;
                FLOAT* pfltVal;
                DOUBLE* pdblVal;
                VARIANT_BOOL* pboolVal;
                SCODE* pscode;
                CY* pcyVal;
                DATE* pdate;
                DECIMAL* pdecVal;
                BSTR* pbstrVal;
                IUnknown** ppunkVal;
                IDispatch** ppdispVal;
                SAFEARRAY** pparray;
                VARIANT* pvarVal;
                PVOID byref;
                CHAR cVal;
                USHORT uiVal;
                ULONG ulVal;
                ULONGLONG ullVal;
                INT intVal;
                UINT uintVal;
                CHAR* pcVal;
                USHORT* puiVal;
                ULONG* pulVal;
                ULONGLONG* pullVal;
                INT* pintVal;
                UINT* puintVal;
                // A record: the widest member, which makes the union 16 bytes.
                struct {
                    PVOID pvRecord;
                    PVOID pRecInfo;
                } record;
            };
        };
        DECIMAL decVal;
    };
};
static_assert(sizeof(VARIANT) == (sizeof(void*) == 8 ? 24 : 16));
static_assert(offsetof(VARIANT, vt) == 0);
static_assert(offsetof(VARIANT, llVal) == 8);
static_assert(offsetof(VARIANT, decVal) == 0);

using VARIANTARG = VARIANT;
using LPVARIANT = VARIANT*;
using LPVARIANTARG = VARIANT*;

// Flags of VariantChangeType(Ex).
constexpr USHORT VARIANT_NOVALUEPROP = 0x01;
constexpr USHORT VARIANT_ALPHABOOL = 0x02;
constexpr USHORT VARIANT_NOUSEROVERRIDE = 0x04;
constexpr USHORT VARIANT_LOCALBOOL = 0x10;

extern "C" {
J82_PLATFORM_API void VariantInit(VARIANTARG* variant);
// Frees what the variant owns (string, interface reference, array) and
// leaves it VT_EMPTY; DISP_E_BADVARTYPE (variant untouched) for an unknown
// type.
J82_PLATFORM_API HRESULT VariantClear(VARIANTARG* variant);
// A deep copy: strings and arrays are copied, interfaces gain a reference;
// a VT_BYREF variant copies the reference itself.
J82_PLATFORM_API HRESULT VariantCopy(VARIANTARG* destination, const VARIANTARG* source);
// Converts into destination (which may be source). Numbers convert between
// each other with DISP_E_OVERFLOW out of range (reals round half to even),
// to and from text under the "C" locale, and to VT_BOOL as non-zero;
// VT_BOOL becomes -1 or 0 ("True"/"False" as text with VARIANT_ALPHABOOL).
// DISP_E_TYPEMISMATCH for a conversion that does not exist; destination is
// then left as it was.
J82_PLATFORM_API HRESULT VariantChangeType(VARIANTARG* destination, const VARIANTARG* source, USHORT flags,
                                           VARTYPE type);
J82_PLATFORM_API HRESULT VariantChangeTypeEx(VARIANTARG* destination, const VARIANTARG* source, LCID locale,
                                             USHORT flags, VARTYPE type);
}
