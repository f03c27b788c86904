#pragma once

// printf-style formatting with the semantics of the Windows wide functions:
// in a wide format "%s" is a wide string and "%S" a narrow one ("%hs" and
// "%ls" force either); "%c" is a wide character, "%C" a narrow one; integers
// without a size are 32-bit, "l" is 32-bit as Windows' long, "ll", "I64",
// "I", "z" are 64-bit and "I32" is 32-bit; "%p" prints 16 upper-case hex
// digits. A null string prints "(null)". An unknown conversion or "%n" makes
// the whole format invalid (-1). Narrow strings are UTF-8.
#include <cstdarg>
#include <string>

#include "platform/base/export.h"
#include "platform/base/win_types.h"

namespace platform {

enum class FormatLocale { Current, C };

// Formats into out; false when the format is invalid.
J82_PLATFORM_API bool FormatWideV(FormatLocale locale, const WCHAR* format, va_list args, std::u16string& out);
J82_PLATFORM_API std::u16string FormatWide(FormatLocale locale, const WCHAR* format, ...);

// Runs fn with the thread's C runtime switched to the "C" locale.
class J82_PLATFORM_API ScopedCLocale {
public:
    ScopedCLocale();
    ~ScopedCLocale();
    ScopedCLocale(const ScopedCLocale&) = delete;
    ScopedCLocale& operator=(const ScopedCLocale&) = delete;

private:
    void* m_previous;
};

}  // namespace platform

// The C runtime's locale handle; null means the current locale.
struct j82_locale;
using _locale_t = const j82_locale*;
constexpr int LC_ALL_WIN = 0;

extern "C" {
// Characters the text needs without the terminating zero, or -1.
J82_PLATFORM_API int _vscwprintf(const WCHAR* format, va_list args);
J82_PLATFORM_API int _vscwprintf_l(const WCHAR* format, _locale_t locale, va_list args);
// The secure form: writes at most count - 1 characters and a zero; a text
// that does not fit (or an invalid format) empties the buffer and gives -1.
J82_PLATFORM_API int vswprintf_s(WCHAR* buffer, size_t count, const WCHAR* format, va_list args);
J82_PLATFORM_API int _vswprintf_s_l(WCHAR* buffer, size_t count, const WCHAR* format, _locale_t locale, va_list args);
J82_PLATFORM_API int swprintf_s(WCHAR* buffer, size_t count, const WCHAR* format, ...);
J82_PLATFORM_API int _swprintf_s_l(WCHAR* buffer, size_t count, const WCHAR* format, _locale_t locale, ...);
// The "C" locale handle ("C" is the only name known); freeing is a no-op.
J82_PLATFORM_API _locale_t _create_locale(int category, const char* name);
J82_PLATFORM_API void _free_locale(_locale_t locale);
}
