/*
 * Converts between the wall clock, calendar fields and 64-bit counts of 100 ns since 1601. The
 * three Get functions read platform::WallClockNow; the two converters work on their arguments
 * alone and treat the fields as UTC. All go through seconds since 1970, which the C library's
 * calendar functions take, and kEpochDifference100ns bridges the two epochs.
 */
#include "platform/base/system_time.h"

#include <ctime>

#include "platform/base/clock.h"

namespace {

constexpr long long kEpochDifference100ns = 116444736000000000LL;  // 1601 to 1970

// std::tm counts years from 1900 and months from 0, SYSTEMTIME from year 0 and month 1; both count
// weekdays from Sunday as 0.
void Fill(SYSTEMTIME* out, const std::tm& tm, int millis)
{
    out->wYear = static_cast<WORD>(tm.tm_year + 1900);
    out->wMonth = static_cast<WORD>(tm.tm_mon + 1);
    out->wDayOfWeek = static_cast<WORD>(tm.tm_wday);
    out->wDay = static_cast<WORD>(tm.tm_mday);
    out->wHour = static_cast<WORD>(tm.tm_hour);
    out->wMinute = static_cast<WORD>(tm.tm_min);
    out->wSecond = static_cast<WORD>(tm.tm_sec);
    out->wMilliseconds = static_cast<WORD>(millis);
}

void Now(SYSTEMTIME* out, bool local)
{
    const auto now = platform::WallClockNow();
    const long long ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
    long long secs = ms / 1000;
    long long rem = ms % 1000;
    // Division rounds toward zero, so times before 1970 leave a negative remainder. Borrowing a
    // second keeps the milliseconds in 0 to 999: -1 ms becomes second -1 and 999 ms.
    if (rem < 0) {
        rem += 1000;
        --secs;
    }
    const std::time_t t = static_cast<std::time_t>(secs);
    std::tm tm{};
    if (local) localtime_r(&t, &tm);
    else gmtime_r(&t, &tm);
    Fill(out, tm, static_cast<int>(rem));
}

}  // namespace

void GetLocalTime(SYSTEMTIME* time)
{
    if (time != nullptr) Now(time, true);
}

void GetSystemTime(SYSTEMTIME* time)
{
    if (time != nullptr) Now(time, false);
}

void GetSystemTimeAsFileTime(FILETIME* time)
{
    if (time == nullptr) return;
    const auto now = platform::WallClockNow();
    const long long us = std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch()).count();
    // One microsecond is ten intervals, so the last decimal digit of the count is 0.
    const unsigned long long v = static_cast<unsigned long long>(us * 10 + kEpochDifference100ns);
    time->dwLowDateTime = static_cast<DWORD>(v & 0xFFFFFFFFu);
    time->dwHighDateTime = static_cast<DWORD>(v >> 32);
}

BOOL FileTimeToSystemTime(const FILETIME* fileTime, SYSTEMTIME* systemTime)
{
    if (fileTime == nullptr || systemTime == nullptr) return FALSE;
    const unsigned long long v =
        (static_cast<unsigned long long>(fileTime->dwHighDateTime) << 32) | fileTime->dwLowDateTime;
    const long long since1970 = static_cast<long long>(v) - kEpochDifference100ns;
    long long secs = since1970 / 10000000;
    long long rem = since1970 % 10000000;
    // Same borrowing as in Now, here with 10,000,000 intervals to the second; every date from 1601
    // to 1969 depends on it.
    if (rem < 0) {
        rem += 10000000;
        --secs;
    }
    const std::time_t t = static_cast<std::time_t>(secs);
    std::tm tm{};
    // Fails when the year does not fit; systemTime is then left unwritten.
    if (gmtime_r(&t, &tm) == nullptr) return FALSE;
    // 10,000 intervals make a millisecond and the rest is dropped: 1,234,567 becomes 123.
    // Converting back therefore does not restore the finer digits.
    Fill(systemTime, tm, static_cast<int>(rem / 10000));
    return TRUE;
}

BOOL SystemTimeToFileTime(const SYSTEMTIME* systemTime, FILETIME* fileTime)
{
    if (systemTime == nullptr || fileTime == nullptr) return FALSE;
    // wDayOfWeek is not read, as the date already determines it.
    std::tm tm{};
    tm.tm_year = systemTime->wYear - 1900;
    tm.tm_mon = systemTime->wMonth - 1;
    tm.tm_mday = systemTime->wDay;
    tm.tm_hour = systemTime->wHour;
    tm.tm_min = systemTime->wMinute;
    tm.tm_sec = systemTime->wSecond;
    // timegm reads the fields as UTC; mktime would shift them by the local time zone.
    const std::time_t t = timegm(&tm);
    const long long v = (static_cast<long long>(t) * 1000 + systemTime->wMilliseconds) * 10000 + kEpochDifference100ns;
    fileTime->dwLowDateTime = static_cast<DWORD>(static_cast<unsigned long long>(v) & 0xFFFFFFFFu);
    fileTime->dwHighDateTime = static_cast<DWORD>(static_cast<unsigned long long>(v) >> 32);
    return TRUE;
}
