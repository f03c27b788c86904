#pragma once

// printf-style formatting under the "C" locale, for file names, registry
// values and logged values.
#include <string>

#include "platform/windows.h"

// Into a string of exactly the needed size; empty when it cannot be made.
std::u16string FormatString(const WCHAR* format, ...);
// Into the caller's buffer of size characters. A text that does not fit
// leaves the buffer empty and gives -1.
int FormatBuffer(WCHAR* buffer, size_t size, const WCHAR* format, ...);
