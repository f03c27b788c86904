#pragma once

// The COM task allocator: memory that one side of a COM call allocates and
// the other frees.
#include "platform/base/export.h"
#include "platform/base/win_types.h"

extern "C" {
J82_PLATFORM_API LPVOID CoTaskMemAlloc(SIZE_T size);
J82_PLATFORM_API LPVOID CoTaskMemRealloc(LPVOID block, SIZE_T size);
// A null block is ignored.
J82_PLATFORM_API void CoTaskMemFree(LPVOID block);
}
