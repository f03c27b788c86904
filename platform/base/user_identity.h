#pragma once

// The Windows identity of the host user running this process: a SID of
// the machine's domain with the user's id as its last number. An elevated
// administrator is the user with effective id 0.
#include <string>

#include "platform/base/export.h"
#include "platform/base/win_types.h"

namespace platform {

// "S-1-5-21-<machine>-<1000 + uid>": names the user's key under HKEY_USERS.
J82_PLATFORM_API std::u16string CurrentUserSidText();
// The sub-authorities of that SID after the authority 5.
J82_PLATFORM_API void CurrentUserSidParts(DWORD (&parts)[5]);

}  // namespace platform
