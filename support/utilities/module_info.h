#pragma once

// The module this copy of the support library serves, and the kind of
// Windows it runs on.
#include <string>

#include "platform/windows.h"

// Keeps the module handle (for GetModulePath).
void SetModuleInstance(HMODULE module);
// The full path of the kept module (at most 1024 characters); empty on
// failure.
std::u16string GetModulePath();
// True when the system library exports GetSystemWow64DirectoryW and calling
// it works or fails with another error than ERROR_CALL_NOT_IMPLEMENTED.
bool Is64BitWindows();
