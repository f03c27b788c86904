#pragma once

// Internal: the name of a named kernel object as the shared table keeps
// it. Names compare case-sensitively, as on Windows. "Global\" and "Local\"
// (as written) are dropped: a system root has one namespace. What is left
// may hold no further backslash (there are no other object folders).
#include <string>

#include "platform/base/win_types.h"

namespace platform::sync {

// 0 with the name in out; else the Windows error: ERROR_INVALID_NAME for a
// name that is empty after its prefix, ERROR_PATH_NOT_FOUND for another
// backslash, ERROR_FILENAME_EXCED_RANGE past MAX_PATH characters.
DWORD ParseObjectName(LPCWSTR name, std::u16string& out);

}  // namespace platform::sync
