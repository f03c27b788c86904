#pragma once

// Events. Unnamed events are local to the process; named events, which
// several processes share, are not supported yet: creating one fails with
// ERROR_NOT_SUPPORTED.
#include "platform/base/export.h"
#include "platform/base/security_attributes.h"
#include "platform/base/win_types.h"

extern "C" {
J82_PLATFORM_API HANDLE CreateEventW(LPSECURITY_ATTRIBUTES attributes, BOOL manualReset, BOOL initialState,
                                     LPCWSTR name);
J82_PLATFORM_API BOOL SetEvent(HANDLE event);
J82_PLATFORM_API BOOL ResetEvent(HANDLE event);
}
