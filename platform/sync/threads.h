#pragma once

// Threads. There is no TerminateThread: a thread stops when its routine
// returns; one that does not stop in time is abandoned by its owner (left
// running, with everything it uses kept alive).
#include "platform/base/export.h"
#include "platform/base/security_attributes.h"
#include "platform/base/win_types.h"

using LPTHREAD_START_ROUTINE = DWORD (*)(LPVOID parameter);
using PTHREAD_START_ROUTINE = LPTHREAD_START_ROUTINE;

constexpr DWORD CREATE_SUSPENDED = 0x00000004;
constexpr DWORD STACK_SIZE_PARAM_IS_A_RESERVATION = 0x00010000;

extern "C" {
// The handle is signalled when the routine has returned. Stack sizes are
// left to the host; CREATE_SUSPENDED is not supported.
J82_PLATFORM_API HANDLE CreateThread(LPSECURITY_ATTRIBUTES attributes, SIZE_T stackSize,
                                     LPTHREAD_START_ROUTINE startAddress, LPVOID parameter, DWORD creationFlags,
                                     LPDWORD threadId);
// STILL_ACTIVE (259) while the thread runs.
J82_PLATFORM_API BOOL GetExitCodeThread(HANDLE thread, LPDWORD exitCode);
J82_PLATFORM_API DWORD GetThreadId(HANDLE thread);
}
