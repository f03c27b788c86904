#pragma once

// The calling thread's locale: a per-thread LCID, the user default locale
// (0x0409, English, United States, on the stand-in's machine) until the
// thread sets another.
#include "platform/base/export.h"
#include "platform/base/locale_info.h"

extern "C" {
J82_PLATFORM_API LCID GetThreadLocale();
// LOCALE_SYSTEM_DEFAULT and LOCALE_USER_DEFAULT are stored as given; 0 is
// refused (ERROR_INVALID_PARAMETER).
J82_PLATFORM_API BOOL SetThreadLocale(LCID locale);
}
