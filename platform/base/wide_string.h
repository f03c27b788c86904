#pragma once

// UTF-16 text helpers: conversion to and from UTF-8, and the C string
// functions Windows offers for wide text.
#include <string>
#include <string_view>

#include "platform/base/export.h"
#include "platform/base/win_types.h"

namespace platform {

// UTF-8 to UTF-16; invalid sequences become U+FFFD.
J82_PLATFORM_API std::u16string Utf8ToUtf16(std::string_view text);
// UTF-16 to UTF-8; unpaired surrogates become U+FFFD.
J82_PLATFORM_API std::string Utf16ToUtf8(std::u16string_view text);

inline std::u16string Widen(std::string_view text) { return Utf8ToUtf16(text); }
inline std::string Narrow(std::u16string_view text) { return Utf16ToUtf8(text); }

// Length of a null-terminated wide text; 0 for null.
J82_PLATFORM_API size_t WideLength(const WCHAR* text);

// Comparison ignoring the case of ASCII letters and of Latin-1 letters, as
// Windows compares registry and object names.
J82_PLATFORM_API int CompareNoCase(std::u16string_view a, std::u16string_view b);
J82_PLATFORM_API bool EqualNoCase(std::u16string_view a, std::u16string_view b);
J82_PLATFORM_API std::u16string FoldCase(std::u16string_view text);

}  // namespace platform

extern "C" {
J82_PLATFORM_API size_t wcslen16(const WCHAR* s);
J82_PLATFORM_API int wcscmp16(const WCHAR* a, const WCHAR* b);
J82_PLATFORM_API int wcsncmp16(const WCHAR* a, const WCHAR* b, size_t n);
J82_PLATFORM_API int _wcsicmp16(const WCHAR* a, const WCHAR* b);
}
