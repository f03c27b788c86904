#pragma once

// Windows command lines: the line a process was started with, and its
// splitting into arguments by the rules of CommandLineToArgvW.
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/export.h"
#include "platform/base/win_types.h"

extern "C" {
// The Windows command line of this process: the one the stand-in started it
// with, else one made from the host arguments.
J82_PLATFORM_API LPWSTR GetCommandLineW();
// One LocalAlloc block holding the array and its strings; free it with
// LocalFree. An empty line gives the program's path.
J82_PLATFORM_API LPWSTR* CommandLineToArgvW(LPCWSTR commandLine, int* count);
}

namespace platform {

// The first argument ends at the first blank or tab, or, when it starts
// with a double quote, at the next one (no escapes). In the others, 2n
// backslashes before a double quote give n backslashes and the quote opens
// or closes a quoted part, 2n+1 give n backslashes and a literal quote;
// backslashes elsewhere are literal; inside quotes, two double quotes give
// one literal quote.
J82_PLATFORM_API std::vector<std::u16string> SplitCommandLine(std::u16string_view commandLine);

// One argument written so that SplitCommandLine gives it back.
J82_PLATFORM_API std::u16string QuoteArgument(std::u16string_view argument);

}  // namespace platform
