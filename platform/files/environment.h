#pragma once

// The Windows environment of the stand-in: a table of its own, seeded from
// the real environment at first use (PATH becomes Path with ";" between its
// entries), with names that compare without regard to case. Processes the
// stand-in starts receive it; the real environment of this process, PATH
// included, is never changed.
#include <string>
#include <utility>
#include <vector>

#include "platform/base/export.h"
#include "platform/base/win_types.h"

extern "C" {
// The length without the terminating zero when the value fits, else the
// size needed with it; 0 with ERROR_ENVVAR_NOT_FOUND when it is not set.
J82_PLATFORM_API DWORD GetEnvironmentVariableW(LPCWSTR name, LPWSTR buffer, DWORD size);
// A null value removes the variable.
J82_PLATFORM_API BOOL SetEnvironmentVariableW(LPCWSTR name, LPCWSTR value);
// Every %NAME% of a variable replaced by its value (an unknown name stays
// as written). The units needed with the zero; when they exceed size the
// buffer is left as it is.
J82_PLATFORM_API DWORD ExpandEnvironmentStringsW(LPCWSTR source, LPWSTR destination, DWORD size);
}

namespace platform {

// Test hook: forgets every change and seeds the table again from the real
// environment.
J82_PLATFORM_API void ResetEnvironment();

// The table, names as first written, in name order.
J82_PLATFORM_API std::vector<std::pair<std::u16string, std::u16string>> EnvironmentEntries();

// The entries of Path, in order, empty ones dropped.
J82_PLATFORM_API std::vector<std::u16string> PathEntries();

}  // namespace platform
