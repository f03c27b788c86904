#pragma once

// Modules over the host's dynamic loader. A module handle is the module's
// base address, so the resource calls work on it; a Windows name "X.dll"
// loads the file "X.so" (search order: module_paths.h). The names of the
// Windows system libraries (kernel32.dll, advapi32.dll, version.dll, ...)
// stand for the platform library itself.
#include "platform/base/export.h"
#include "platform/base/win_types.h"

constexpr DWORD DONT_RESOLVE_DLL_REFERENCES = 0x00000001;
constexpr DWORD LOAD_LIBRARY_AS_DATAFILE = 0x00000002;
constexpr DWORD LOAD_WITH_ALTERED_SEARCH_PATH = 0x00000008;
constexpr DWORD LOAD_LIBRARY_AS_IMAGE_RESOURCE = 0x00000020;
constexpr DWORD LOAD_LIBRARY_AS_DATAFILE_EXCLUSIVE = 0x00000040;
constexpr DWORD LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR = 0x00000100;
constexpr DWORD LOAD_LIBRARY_SEARCH_APPLICATION_DIR = 0x00000200;
constexpr DWORD LOAD_LIBRARY_SEARCH_DEFAULT_DIRS = 0x00001000;

extern "C" {
// ERROR_MOD_NOT_FOUND when no file is found, ERROR_BAD_EXE_FORMAT when the
// file is not a loadable module.
J82_PLATFORM_API HMODULE LoadLibraryW(LPCWSTR fileName);
// The flags are accepted; every module is loaded as code (its static
// constructors run and register its resources).
J82_PLATFORM_API HMODULE LoadLibraryExW(LPCWSTR fileName, HANDLE file, DWORD flags);
// Releases one load made by LoadLibraryW/LoadLibraryExW.
J82_PLATFORM_API BOOL FreeLibrary(HMODULE module);
// Only what the module itself exports; ordinals are not supported.
J82_PLATFORM_API FARPROC GetProcAddress(HMODULE module, LPCSTR procName);
// A module already loaded in the process, by file name or path; null for
// the program. No reference is taken.
J82_PLATFORM_API HMODULE GetModuleHandleW(LPCWSTR moduleName);
// The module's path as Windows hands it out (module_paths.h): "C:\..." in
// the system root's drive tree, the host path with backslashes elsewhere.
// A short buffer gets the cut text, the return value size and
// ERROR_INSUFFICIENT_BUFFER.
J82_PLATFORM_API DWORD GetModuleFileNameW(HMODULE module, LPWSTR fileName, DWORD size);
}
