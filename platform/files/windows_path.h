#pragma once

// Windows paths over the system root: C:\X\Y is <root>/C/X/Y. Components that
// already exist are found whatever their case, as Windows finds them.
#include <string>
#include <string_view>

#include "platform/base/export.h"
#include "platform/base/win_types.h"

namespace platform {

// The host path of a Windows path. Absolute paths with a drive letter (also
// behind "\\?\") map into the system root; other paths keep their place and
// only have their separators turned.
J82_PLATFORM_API std::string HostPathOf(std::u16string_view windowsPath);

}  // namespace platform
