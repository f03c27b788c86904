#pragma once

// The sink's waits: for a handle, pumping the calling thread's messages
// meanwhile, so a thread with windows keeps answering while it starts or
// stops the sink. Each time input arrives it is removed, translated and
// dispatched, and the wait goes on for the time left (at least 50 ms more
// once the time is spent). INFINITE stays infinite.
#include "platform/windows.h"

DWORD DiagWaitPumpingMessages(HANDLE handle, DWORD milliseconds);
