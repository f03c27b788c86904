#pragma once

// Debugger output. There is no debugger to read it here: the platform keeps
// every text in a buffer that tests read, and also writes it to stderr when
// J82_DEBUG_STDERR is set.
#include <string>

#include "platform/base/export.h"
#include "platform/base/win_types.h"

extern "C" {
J82_PLATFORM_API void OutputDebugStringW(LPCWSTR text);
J82_PLATFORM_API void OutputDebugStringA(LPCSTR text);
}

namespace platform {
// Returns everything written since the last call and empties the buffer.
J82_PLATFORM_API std::u16string TakeDebugOutput();
}  // namespace platform
