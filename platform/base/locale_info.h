#pragma once

// The system locale as far as the system asks about it: the geographic id of
// the system default locale. The stand-in's machine is in the United States
// (244) unless a test says otherwise.
#include "platform/base/export.h"
#include "platform/base/win_types.h"

using LCID = DWORD;
using LCTYPE = DWORD;
constexpr LCID LOCALE_SYSTEM_DEFAULT = 0x0800;
constexpr LCID LOCALE_USER_DEFAULT = 0x0400;
constexpr LCTYPE LOCALE_IGEOID = 0x005B;
constexpr LCTYPE LOCALE_RETURN_NUMBER = 0x20000000;

extern "C" {
// Supports LOCALE_IGEOID, as text or (with LOCALE_RETURN_NUMBER) as a DWORD.
J82_PLATFORM_API int GetLocaleInfoW(LCID locale, LCTYPE type, LPWSTR data, int size);
}

namespace platform {
// A geographic id for the system locale; 0 makes every query fail.
J82_PLATFORM_API void SetSystemGeoId(DWORD geoId);
}  // namespace platform
