#pragma once

// Wide text in the thread's ANSI code page, one byte per character at most
// (a double-byte character that does not fit is cut off).
#include <string>

std::string WideToNarrow(const std::u16string& text);
