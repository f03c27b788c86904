#pragma once

// COM strings with the Windows layout: a 4-byte byte length in front of the
// characters and a terminating zero after them. A null BSTR and an empty one
// are different values; both have length 0.
#include "platform/base/export.h"
#include "platform/base/win_types.h"

extern "C" {
J82_PLATFORM_API BSTR SysAllocString(const OLECHAR* text);
J82_PLATFORM_API BSTR SysAllocStringLen(const OLECHAR* text, UINT length);
J82_PLATFORM_API BSTR SysAllocStringByteLen(const char* bytes, UINT length);
J82_PLATFORM_API int SysReAllocString(BSTR* target, const OLECHAR* text);
J82_PLATFORM_API int SysReAllocStringLen(BSTR* target, const OLECHAR* text, UINT length);
J82_PLATFORM_API void SysFreeString(BSTR text);
J82_PLATFORM_API UINT SysStringLen(BSTR text);
J82_PLATFORM_API UINT SysStringByteLen(BSTR text);
}
