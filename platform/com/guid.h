#pragma once

// GUIDs with the Windows layout: a 32-bit and two 16-bit numbers and eight
// bytes. In memory the numbers are in host order; where a GUID crosses a
// byte boundary (a registry value, a message) it is written field by field,
// the numbers little-endian, as Windows writes them.
#include <cstring>

#include "platform/base/export.h"
#include "platform/base/win_types.h"

struct GUID {
    DWORD Data1;
    WORD Data2;
    WORD Data3;
    BYTE Data4[8];
};
static_assert(sizeof(GUID) == 16);

using IID = GUID;
using CLSID = GUID;
using REFGUID = const GUID&;
using REFIID = const IID&;
using REFCLSID = const CLSID&;
using LPGUID = GUID*;
using LPCLSID = CLSID*;
using LPIID = IID*;

inline constexpr GUID GUID_NULL = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
inline constexpr IID IID_NULL = GUID_NULL;
inline constexpr CLSID CLSID_NULL = GUID_NULL;

inline bool IsEqualGUID(REFGUID a, REFGUID b)
{
    return a.Data1 == b.Data1 && a.Data2 == b.Data2 && a.Data3 == b.Data3 &&
           std::memcmp(a.Data4, b.Data4, sizeof a.Data4) == 0;
}
inline bool IsEqualIID(REFIID a, REFIID b) { return IsEqualGUID(a, b); }
inline bool IsEqualCLSID(REFCLSID a, REFCLSID b) { return IsEqualGUID(a, b); }
inline bool operator==(REFGUID a, REFGUID b) { return IsEqualGUID(a, b); }

// Orders GUIDs (for maps): by the fields, in layout order.
struct GuidLess {
    bool operator()(REFGUID a, REFGUID b) const
    {
        if (a.Data1 != b.Data1) return a.Data1 < b.Data1;
        if (a.Data2 != b.Data2) return a.Data2 < b.Data2;
        if (a.Data3 != b.Data3) return a.Data3 < b.Data3;
        return std::memcmp(a.Data4, b.Data4, sizeof a.Data4) < 0;
    }
};

constexpr int kGuidTextLength = 38;  // "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}"
constexpr size_t kGuidByteSize = 16;

extern "C" {
// "{...}" text (hexadecimal digits of either case); a null text gives
// CLSID_NULL. Anything else answers CO_E_CLASSSTRING.
J82_PLATFORM_API HRESULT CLSIDFromString(LPCOLESTR text, LPCLSID clsid);
// The same text rule; E_INVALIDARG for other text.
J82_PLATFORM_API HRESULT IIDFromString(LPCOLESTR text, LPIID iid);
// Writes "{...}" in upper case with its terminating zero; answers the
// characters written with the zero (39), or 0 when the buffer is shorter.
J82_PLATFORM_API int StringFromGUID2(REFGUID guid, LPOLESTR buffer, int size);
}

namespace platform {

// The 16 bytes of a GUID as Windows stores them.
J82_PLATFORM_API void WriteGuidBytes(REFGUID guid, BYTE* out);
J82_PLATFORM_API GUID ReadGuidBytes(const BYTE* bytes);

}  // namespace platform
