#pragma once

// Semaphores. Unnamed semaphores are local to the process; named ones live
// in the system root's table of named objects and are shared by every
// process of that root (object_namespace.h has the rules of names and
// lifetimes).
#include "platform/base/access_rights.h"
#include "platform/base/export.h"
#include "platform/base/security_attributes.h"
#include "platform/base/win_types.h"

constexpr DWORD SEMAPHORE_QUERY_STATE = 0x0001;
constexpr DWORD SEMAPHORE_MODIFY_STATE = 0x0002;
constexpr DWORD SEMAPHORE_ALL_ACCESS = 0x001F0003;

extern "C" {
// ERROR_INVALID_PARAMETER unless 0 <= initialCount <= maximumCount and
// maximumCount > 0. A name that exists opens that semaphore with every
// right (the counts given are then ignored) and sets ERROR_ALREADY_EXISTS.
J82_PLATFORM_API HANDLE CreateSemaphoreW(LPSECURITY_ATTRIBUTES attributes, LONG initialCount, LONG maximumCount,
                                         LPCWSTR name);
// The handle has the rights asked for: waiting needs SYNCHRONIZE,
// ReleaseSemaphore needs SEMAPHORE_MODIFY_STATE.
J82_PLATFORM_API HANDLE OpenSemaphoreW(DWORD desiredAccess, BOOL inheritHandle, LPCWSTR name);
// Adds releaseCount (above 0); ERROR_TOO_MANY_POSTS, with the count
// unchanged, when that would pass the maximum. previousCount (optional)
// receives the count before.
J82_PLATFORM_API BOOL ReleaseSemaphore(HANDLE semaphore, LONG releaseCount, LONG* previousCount);
}
