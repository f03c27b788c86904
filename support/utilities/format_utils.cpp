/*
 * Formats text under the "C" locale, either into a new string or into a buffer of the caller's.
 */
#include "support/utilities/format_utils.h"

#include <cstdarg>

std::u16string FormatString(const WCHAR* format, ...)
{
    std::u16string text;
    va_list ap;
    va_start(ap, format);
    // An exception is caught here so that va_end still runs and the caller gets an empty string.
    try {
        if (!platform::FormatWideV(platform::FormatLocale::C, format, ap, text)) text.clear();
    } catch (...) {
        text.clear();
    }
    va_end(ap);
    return text;
}

int FormatBuffer(WCHAR* buffer, size_t size, const WCHAR* format, ...)
{
    va_list ap;
    va_start(ap, format);
    const int n = _vswprintf_s_l(buffer, size, format, _create_locale(LC_ALL_WIN, "C"), ap);
    va_end(ap);
    return n;
}
