#pragma once

// What kind of Windows the stand-in is: 64-bit Windows unless a test says
// otherwise. On 32-bit Windows there is no WOW64 folder, no (x86) program
// folders and no registry redirection.
#include "platform/base/export.h"
#include "platform/base/win_types.h"

namespace platform {

J82_PLATFORM_API bool WindowsIs64Bit();
// Test hook.
J82_PLATFORM_API void SetWindowsIs64Bit(bool is64Bit);

}  // namespace platform

extern "C" {
// The 32-bit system folder of 64-bit Windows; on 32-bit Windows the call
// fails with ERROR_CALL_NOT_IMPLEMENTED.
J82_PLATFORM_API UINT GetSystemWow64DirectoryW(LPWSTR buffer, UINT size);
}
