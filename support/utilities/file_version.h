#pragma once

// The file version text of a file.
#include <string>

#include "platform/windows.h"

// The "FileVersion" string of the file's version information in its first
// language and code page; "X, X, X, X" when anything is missing.
std::u16string GetFileVersionText(const std::u16string& path);
