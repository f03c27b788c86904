#pragma once

// Finding files of the Windows drive tree by a pattern: the folder part is
// taken as it is, the file-name part may hold "*" (any run of characters)
// and "?" (one character), compared without regard to case. Matches come in
// the order of their names.
#include "platform/base/export.h"
#include "platform/base/system_time.h"
#include "platform/base/win_types.h"

struct WIN32_FIND_DATAW {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    DWORD dwReserved0;
    DWORD dwReserved1;
    WCHAR cFileName[260];
    WCHAR cAlternateFileName[14];
};
using LPWIN32_FIND_DATAW = WIN32_FIND_DATAW*;
static_assert(sizeof(WIN32_FIND_DATAW) == 592);

constexpr DWORD ERROR_NO_MORE_FILES = 18;

extern "C" {
// INVALID_HANDLE_VALUE with ERROR_FILE_NOT_FOUND when nothing matches,
// ERROR_PATH_NOT_FOUND when the folder is missing.
J82_PLATFORM_API HANDLE FindFirstFileW(LPCWSTR pattern, LPWIN32_FIND_DATAW found);
// FALSE with ERROR_NO_MORE_FILES after the last match.
J82_PLATFORM_API BOOL FindNextFileW(HANDLE search, LPWIN32_FIND_DATAW found);
J82_PLATFORM_API BOOL FindClose(HANDLE search);
// "C:\Windows" (no final backslash): the units written without the zero,
// or the units needed with it when the buffer is short.
J82_PLATFORM_API UINT GetWindowsDirectoryW(LPWSTR buffer, UINT size);
}
