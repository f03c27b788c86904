/*
 * Declares the two forms of a point in time, separate calendar fields and a single 64-bit count,
 * with the calls that read the clock into them and convert between them.
 */
#pragma once

// Calendar time as Windows hands it out.
#include "platform/base/export.h"
#include "platform/base/win_types.h"

struct SYSTEMTIME {
    WORD wYear;
    WORD wMonth;
    WORD wDayOfWeek;
    WORD wDay;
    WORD wHour;
    WORD wMinute;
    WORD wSecond;
    WORD wMilliseconds;
};

// 100-nanosecond intervals since 1 January 1601 (UTC).
struct FILETIME {
    // Low half of the count; the value is high * 2^32 + low.
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
};

extern "C" {
J82_PLATFORM_API void GetLocalTime(SYSTEMTIME* time);
J82_PLATFORM_API void GetSystemTime(SYSTEMTIME* time);
J82_PLATFORM_API void GetSystemTimeAsFileTime(FILETIME* time);
J82_PLATFORM_API BOOL FileTimeToSystemTime(const FILETIME* fileTime, SYSTEMTIME* systemTime);
J82_PLATFORM_API BOOL SystemTimeToFileTime(const SYSTEMTIME* systemTime, FILETIME* fileTime);
}
