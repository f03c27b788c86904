#pragma once

// The full path of a module loaded in this process, found by its file name.
#include <string>

#include "platform/windows.h"

// Empty when the module is not loaded or its path is longer than
// maxLength - 1 characters.
std::u16string LoadedModulePath(const WCHAR* fileName, DWORD maxLength);
