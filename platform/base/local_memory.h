#pragma once

// Local memory blocks, as the calls that hand out memory the caller frees
// with LocalFree (security descriptors, ACLs, argument vectors) use them.
#include "platform/base/export.h"
#include "platform/base/win_types.h"

using HLOCAL = void*;

constexpr UINT LMEM_FIXED = 0x0000;
constexpr UINT LMEM_ZEROINIT = 0x0040;
constexpr UINT LPTR = LMEM_FIXED | LMEM_ZEROINIT;

extern "C" {
J82_PLATFORM_API HLOCAL LocalAlloc(UINT flags, SIZE_T bytes);
// Null on success, as on Windows.
J82_PLATFORM_API HLOCAL LocalFree(HLOCAL memory);
}
