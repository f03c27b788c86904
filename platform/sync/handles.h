#pragma once

// Kernel-object handles: closing, and the pseudo handles of the calling
// process and thread.
#include "platform/base/export.h"
#include "platform/base/win_types.h"

extern "C" {
J82_PLATFORM_API BOOL CloseHandle(HANDLE handle);
J82_PLATFORM_API HANDLE GetCurrentProcess();
J82_PLATFORM_API HANDLE GetCurrentThread();
}
