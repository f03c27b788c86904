#pragma once

// Waiting for kernel objects, on the platform clock (J82_TIMESCALE).
#include "platform/base/export.h"
#include "platform/base/win_types.h"

constexpr DWORD WAIT_OBJECT_0 = 0;
constexpr DWORD WAIT_ABANDONED_0 = 0x80;
constexpr DWORD WAIT_FAILED = 0xFFFFFFFFu;
constexpr DWORD MAXIMUM_WAIT_OBJECTS = 64;
// WAIT_TIMEOUT (258) is in win_errors.h.

extern "C" {
J82_PLATFORM_API DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);
// Waits for one (the lowest-numbered signalled one wins) or for all; a
// satisfied wait takes the signal of auto-reset events, also with 0 ms.
J82_PLATFORM_API DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds);
}
