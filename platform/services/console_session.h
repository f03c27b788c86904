#pragma once

// Terminal sessions, as far as the system asks: the session attached to
// the console and the session of a process. The stand-in keeps both in the
// system root (sessions.db), so a test can switch the console session and
// every process of the root sees it. Until a test says otherwise the
// console session is 1 and every process runs in session 1.
#include "platform/base/export.h"
#include "platform/base/win_types.h"

extern "C" {
// platform::kNoConsoleSession when no session is attached to the console.
J82_PLATFORM_API DWORD WTSGetActiveConsoleSessionId();
// ERROR_INVALID_PARAMETER for a process that does not run (or a null
// sessionId).
J82_PLATFORM_API BOOL ProcessIdToSessionId(DWORD processId, DWORD* sessionId);
}

namespace platform {

constexpr DWORD kNoConsoleSession = 0xFFFFFFFFu;

// Test hooks, seen by every process of the system root. kNoConsoleSession
// detaches the console. False when the system root cannot be written.
J82_PLATFORM_API bool SetActiveConsoleSession(DWORD sessionId);
// For a running process (this one or another); it keeps the session until
// it ends.
J82_PLATFORM_API bool SetProcessSession(DWORD processId, DWORD sessionId);

}  // namespace platform
