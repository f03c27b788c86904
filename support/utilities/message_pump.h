#pragma once

// A wait that keeps dispatching the calling thread's window messages.
#include "platform/windows.h"

// Waits for the handle or for input in the thread's queue, at most ms
// (INFINITE stays infinite). Input is removed, translated and dispatched,
// then the wait goes on with the time that is left, or 50 ms once it is
// spent, so messages that keep coming can make the wait longer than ms.
// The result is the wait's: WAIT_OBJECT_0, WAIT_TIMEOUT or WAIT_FAILED.
DWORD WaitWithMessagePump(HANDLE handle, DWORD milliseconds);
