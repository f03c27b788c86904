#pragma once

// Global memory blocks: movable blocks named by an opaque handle, reached by
// locking (GlobalLock gives the address, GlobalUnlock releases it). TWAIN
// containers and the texts a data source hands over travel in them.
#include "platform/base/export.h"
#include "platform/base/resources.h"
#include "platform/base/win_types.h"

constexpr UINT GMEM_FIXED = 0x0000;
constexpr UINT GMEM_MOVEABLE = 0x0002;
constexpr UINT GMEM_ZEROINIT = 0x0040;
constexpr UINT GHND = GMEM_MOVEABLE | GMEM_ZEROINIT;
constexpr UINT GPTR = GMEM_FIXED | GMEM_ZEROINIT;
constexpr DWORD ERROR_NOT_LOCKED = 158;

extern "C" {
// A new block of bytes (a zero-byte block is a valid handle); null and
// ERROR_NOT_ENOUGH_MEMORY when it cannot be had.
J82_PLATFORM_API HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes);
// The block's address, counting one more lock; null (ERROR_INVALID_HANDLE)
// for a handle that is not a live block, and for a zero-byte block.
J82_PLATFORM_API LPVOID GlobalLock(HGLOBAL memory);
// TRUE while locks remain; FALSE when the last went (last error NO_ERROR) or
// the block was not locked (ERROR_NOT_LOCKED) or not a block.
J82_PLATFORM_API BOOL GlobalUnlock(HGLOBAL memory);
// Null on success; the handle itself when it is not a live block.
J82_PLATFORM_API HGLOBAL GlobalFree(HGLOBAL memory);
// The block's size in bytes; 0 for a handle that is not a live block.
J82_PLATFORM_API SIZE_T GlobalSize(HGLOBAL memory);
}

namespace platform {
// How many global blocks of this process are allocated and not freed.
J82_PLATFORM_API size_t LiveGlobalBlockCount();
// The lock count of a live block (-1 for a handle that is not one).
J82_PLATFORM_API int GlobalLockCount(HGLOBAL memory);
}  // namespace platform
