/*
 * Formats a short hex preview of a buffer and tests the system's region.
 */
#include "driver/common/lld_text_helpers.h"

#include "support/utilities/format_utils.h"

std::u16string FormatByteList(const BYTE* data, size_t length)
{
    std::u16string text;
    if (data == nullptr) return text;
    // With 12 bytes, 10 are shown and the tenth carries the " (...)" mark; with exactly 10 there
    // is no mark.
    const size_t shown = length < 10 ? length : 10;
    for (size_t i = 0; i < shown; ++i) {
        if (i + 1 < shown) text += FormatString(u"0x%02X,", data[i]);
        else if (length <= 10) text += FormatString(u"0x%02X", data[i]);
        else text += FormatString(u"0x%02X (...)", data[i]);
    }
    return text;
}

bool IsNorthAmericanLocale()
{
    DWORD geo = 0;
    // The query writes a number into the DWORD, but its size is given in characters: 4 bytes count
    // as 2.
    if (GetLocaleInfoW(LOCALE_SYSTEM_DEFAULT, LOCALE_IGEOID | LOCALE_RETURN_NUMBER, reinterpret_cast<LPWSTR>(&geo),
                       static_cast<int>(sizeof geo / sizeof(WCHAR))) == 0) {
        geo = 244;
    }
    return geo == 39 || geo == 166 || geo == 244;
}
