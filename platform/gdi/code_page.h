#pragma once

// The ANSI code page: the lead-byte test and the conversion of ANSI text to
// UTF-16. The code page is 1252 unless a test sets 932 (Shift-JIS, with
// double-byte characters).
#include "platform/base/export.h"
#include "platform/base/win_types.h"

constexpr UINT CP_ACP = 0;
constexpr UINT CP_THREAD_ACP = 3;
constexpr UINT CP_UTF8 = 65001;
constexpr DWORD MB_PRECOMPOSED = 0x1;
constexpr DWORD MB_ERR_INVALID_CHARS = 0x8;

extern "C" {
// Whether the byte starts a double-byte character in the ANSI code page.
J82_PLATFORM_API BOOL IsDBCSLeadByte(BYTE testChar);
// Code pages: CP_ACP and CP_THREAD_ACP (both the ANSI code page), 1252,
// 932 and CP_UTF8 (whose invalid sequences become U+FFFD). Flags: MB_PRECOMPOSED (no effect) and MB_ERR_INVALID_CHARS (fail
// with ERROR_NO_UNICODE_TRANSLATION instead of putting the code page's default
// character, U+30FB for 932, in place of a byte sequence that has no character).
// A length of -1 converts up to and including the terminating zero; a buffer
// length of 0 asks for the number of units needed.
J82_PLATFORM_API int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR multiByte, int byteCount, LPWSTR wide,
                                         int wideCount);
// The reverse (CP_UTF8 too, where unpaired surrogates become U+FFFD):
// characters the code page lacks become '?' (a default
// character of the caller's is not used) and set *usedDefault. A length of -1 converts up to and
// including the terminating zero; a byte count of 0 asks for the size.
J82_PLATFORM_API int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR wide, int wideCount, LPSTR multiByte,
                                         int byteCount, LPCSTR defaultChar, BOOL* usedDefault);
}

namespace platform {

// Test hook: makes 1252 or 932 the ANSI code page of the process. Returns
// false, and keeps the current one, for any other number.
J82_PLATFORM_API bool SetAnsiCodePage(UINT codePage);
J82_PLATFORM_API UINT AnsiCodePage();

}  // namespace platform
