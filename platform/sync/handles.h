#pragma once

// Kernel-object handles: closing, comparing, and the pseudo handles of the calling
// process and thread.
#include "platform/base/export.h"
#include "platform/base/win_types.h"

extern "C" {
J82_PLATFORM_API BOOL CloseHandle(HANDLE handle);
J82_PLATFORM_API HANDLE GetCurrentProcess();
J82_PLATFORM_API HANDLE GetCurrentThread();
// TRUE when both handles refer to the same kernel object (two opens of one
// named object among them); FALSE otherwise, also for a handle that is not
// open.
J82_PLATFORM_API BOOL CompareObjectHandles(HANDLE firstObjectHandle, HANDLE secondObjectHandle);
}
