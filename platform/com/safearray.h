#pragma once

// SAFEARRAY with the Windows layout, for arrays of the automation types
// (bytes above all: VT_UI1 arrays carry the system's byte data). Arrays of
// strings, interfaces and variants own their elements (FADF_BSTR,
// FADF_UNKNOWN, FADF_DISPATCH, FADF_VARIANT): destroying one frees them,
// copying one copies them. The bounds
// are stored with the last dimension first, as Windows stores them; the
// dimension numbers of the calls count from 1, the first dimension first.
#include <cstddef>

#include "platform/base/export.h"
#include "platform/base/win_types.h"
#include "platform/com/variant.h"

struct SAFEARRAYBOUND {
    ULONG cElements;
    LONG lLbound;
};
static_assert(sizeof(SAFEARRAYBOUND) == 8);

struct SAFEARRAY {
    USHORT cDims;
    USHORT fFeatures;
    ULONG cbElements;
    ULONG cLocks;
    PVOID pvData;
    SAFEARRAYBOUND rgsabound[1];
};
// The Windows layout of the build's bitness (the launcher adapter is built 32-bit).
static_assert(sizeof(SAFEARRAY) == (sizeof(void*) == 8 ? 32 : 24));
static_assert(offsetof(SAFEARRAY, pvData) == (sizeof(void*) == 8 ? 16 : 12));
static_assert(offsetof(SAFEARRAY, rgsabound) == (sizeof(void*) == 8 ? 24 : 16));

using LPSAFEARRAY = SAFEARRAY*;

constexpr USHORT FADF_AUTO = 0x0001;
constexpr USHORT FADF_STATIC = 0x0002;
constexpr USHORT FADF_EMBEDDED = 0x0004;
constexpr USHORT FADF_FIXEDSIZE = 0x0010;
constexpr USHORT FADF_RECORD = 0x0020;
constexpr USHORT FADF_HAVEIID = 0x0040;
constexpr USHORT FADF_HAVEVARTYPE = 0x0080;
constexpr USHORT FADF_BSTR = 0x0100;
constexpr USHORT FADF_UNKNOWN = 0x0200;
constexpr USHORT FADF_DISPATCH = 0x0400;
constexpr USHORT FADF_VARIANT = 0x0800;

extern "C" {
// Element types: VT_I1, VT_UI1, VT_I2, VT_UI2, VT_I4, VT_UI4, VT_INT,
// VT_UINT, VT_I8, VT_UI8, VT_R4, VT_R8, VT_CY, VT_DATE, VT_DECIMAL,
// VT_BOOL, VT_ERROR, VT_BSTR, VT_UNKNOWN, VT_DISPATCH, VT_VARIANT. Null for
// any other type, no dimensions or too large a size. The data is zeroed
// (empty variants, null strings and interfaces).
J82_PLATFORM_API SAFEARRAY* SafeArrayCreate(VARTYPE type, UINT dims, SAFEARRAYBOUND* bounds);
J82_PLATFORM_API SAFEARRAY* SafeArrayCreateVector(VARTYPE type, LONG lowerBound, ULONG elements);
// DISP_E_ARRAYISLOCKED while locked; a null array is S_OK.
J82_PLATFORM_API HRESULT SafeArrayDestroy(SAFEARRAY* array);
J82_PLATFORM_API HRESULT SafeArrayLock(SAFEARRAY* array);
// E_UNEXPECTED when not locked.
J82_PLATFORM_API HRESULT SafeArrayUnlock(SAFEARRAY* array);
// Locks the array and hands out its data.
J82_PLATFORM_API HRESULT SafeArrayAccessData(SAFEARRAY* array, void** data);
J82_PLATFORM_API HRESULT SafeArrayUnaccessData(SAFEARRAY* array);
J82_PLATFORM_API UINT SafeArrayGetDim(SAFEARRAY* array);
J82_PLATFORM_API UINT SafeArrayGetElemsize(SAFEARRAY* array);
// DISP_E_BADINDEX for a dimension outside 1..cDims.
J82_PLATFORM_API HRESULT SafeArrayGetLBound(SAFEARRAY* array, UINT dim, LONG* lowerBound);
J82_PLATFORM_API HRESULT SafeArrayGetUBound(SAFEARRAY* array, UINT dim, LONG* upperBound);
// One element by its indexes, given in the stored order (the index of the
// last dimension first, as Windows takes them); DISP_E_BADINDEX outside the
// bounds.
J82_PLATFORM_API HRESULT SafeArrayGetElement(SAFEARRAY* array, LONG* indexes, void* element);
J82_PLATFORM_API HRESULT SafeArrayPutElement(SAFEARRAY* array, LONG* indexes, void* element);
// A new array with the same bounds and a copy of the data.
J82_PLATFORM_API HRESULT SafeArrayCopy(SAFEARRAY* source, SAFEARRAY** copy);
}
