#pragma once

// Terminal sessions, as far as the system asks: the session attached to
// the console and the session of a process. The stand-in keeps both in the
// system root (sessions.db), so a test can switch the console session and
// every process of the root sees it. Until a test says otherwise the
// console session is 1 and every process runs in session 1.
#include <string>

#include "platform/base/export.h"
#include "platform/base/win_types.h"

enum WTS_INFO_CLASS { WTSUserName = 5 };

// Session change event types (SERVICE_CONTROL_SESSIONCHANGE) and their data.
constexpr DWORD WTS_CONSOLE_CONNECT = 1;
constexpr DWORD WTS_CONSOLE_DISCONNECT = 2;
constexpr DWORD WTS_REMOTE_CONNECT = 3;
constexpr DWORD WTS_REMOTE_DISCONNECT = 4;
constexpr DWORD WTS_SESSION_LOGON = 5;
constexpr DWORD WTS_SESSION_LOGOFF = 6;
constexpr DWORD WTS_SESSION_LOCK = 7;
constexpr DWORD WTS_SESSION_UNLOCK = 8;

struct WTSSESSION_NOTIFICATION {
    DWORD cbSize;
    DWORD dwSessionId;
};
using PWTSSESSION_NOTIFICATION = WTSSESSION_NOTIFICATION*;
static_assert(sizeof(WTSSESSION_NOTIFICATION) == 8);
#define WTS_CURRENT_SERVER_HANDLE (static_cast<HANDLE>(nullptr))

extern "C" {
// platform::kNoConsoleSession when no session is attached to the console.
J82_PLATFORM_API DWORD WTSGetActiveConsoleSessionId();
// ERROR_INVALID_PARAMETER for a process that does not run (or a null
// sessionId).
J82_PLATFORM_API BOOL ProcessIdToSessionId(DWORD processId, DWORD* sessionId);
// Only WTSUserName on the current server: the name of the user logged on in
// the session ("" when nobody is), as a string of the session API's memory
// (WTSFreeMemory) with its size in bytes including the terminator.
// ERROR_INVALID_PARAMETER for another class, server or null output.
J82_PLATFORM_API BOOL WTSQuerySessionInformationW(HANDLE server, DWORD sessionId, WTS_INFO_CLASS infoClass,
                                                  LPWSTR* buffer, DWORD* bytesReturned);
J82_PLATFORM_API void WTSFreeMemory(void* memory);
}

namespace platform {

constexpr DWORD kNoConsoleSession = 0xFFFFFFFFu;

// Test hooks, seen by every process of the system root. kNoConsoleSession
// detaches the console. False when the system root cannot be written.
J82_PLATFORM_API bool SetActiveConsoleSession(DWORD sessionId);
// For a running process (this one or another); it keeps the session until
// it ends.
J82_PLATFORM_API bool SetProcessSession(DWORD processId, DWORD sessionId);
// The user logged on in a session ("" logs nobody on). Until a test says
// otherwise the default session's user is the process's own user
// (GetUserNameW) and other sessions have none.
J82_PLATFORM_API bool SetSessionUserName(DWORD sessionId, const std::u16string& userName);

}  // namespace platform
