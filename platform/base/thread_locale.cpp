/*
 * Keeps one LCID in thread-local storage, so threads need no lock and do not affect each other; a
 * refused 0 leaves the earlier value in place.
 */
#include "platform/base/thread_locale.h"

#include "platform/base/last_error.h"
#include "platform/base/win_errors.h"

namespace {
constexpr LCID kEnglishUnitedStates = 0x0409;
thread_local LCID t_threadLocale = kEnglishUnitedStates;
}  // namespace

LCID GetThreadLocale() { return t_threadLocale; }

BOOL SetThreadLocale(LCID locale)
{
    if (locale == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    t_threadLocale = locale;
    return TRUE;
}
