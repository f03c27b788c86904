#pragma once

// Private profile (ini) files over Windows paths. A file that starts with the
// UTF-16LE byte-order mark is read and written as UTF-16; any other file is
// ANSI (code page 1252). Section and key names compare ignoring case; values
// lose surrounding blanks and one pair of matching quotes. A value holding a
// line break is refused when written (it would inject further keys).
#include "platform/base/export.h"
#include "platform/base/win_types.h"

extern "C" {
J82_PLATFORM_API UINT GetPrivateProfileIntW(LPCWSTR section, LPCWSTR key, INT defaultValue, LPCWSTR fileName);
// Null section: the section names; null key: the section's key names; both as
// zero-separated lists ending in two zeros.
J82_PLATFORM_API DWORD GetPrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR defaultValue, LPWSTR buffer,
                                                DWORD size, LPCWSTR fileName);
// Null key deletes the section, null value deletes the key.
J82_PLATFORM_API BOOL WritePrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR value, LPCWSTR fileName);
}
