#pragma once

// The calling thread's last error, one per thread and process-wide.
#include "platform/base/export.h"
#include "platform/base/win_types.h"

extern "C" {
J82_PLATFORM_API DWORD GetLastError();
J82_PLATFORM_API void SetLastError(DWORD error);
}
