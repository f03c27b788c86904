#pragma once

// Ids of the calling process and thread.
#include "platform/base/export.h"
#include "platform/base/win_types.h"

extern "C" {
J82_PLATFORM_API DWORD GetCurrentProcessId();
J82_PLATFORM_API DWORD GetCurrentThreadId();
}
