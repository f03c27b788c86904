#pragma once

// Windows-1252, the ANSI code page of the stand-in's text files.
#include <string>
#include <string_view>

namespace platform {

std::u16string AnsiToWide(std::string_view bytes);
// Characters outside the code page become '?'.
std::string WideToAnsi(std::u16string_view text);

}  // namespace platform
