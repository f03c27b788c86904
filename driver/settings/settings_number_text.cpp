#include "driver/settings/settings_number_text.h"

#include <charconv>
#include <limits>
#include <string>

namespace {

bool IsWhiteSpace(char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }

std::size_t SkipWhiteSpace(std::u16string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && IsWhiteSpace(text[i])) ++i;
    return i;
}

}  // namespace

LONG ReadDecimalInteger(std::u16string_view text)
{
    std::size_t i = SkipWhiteSpace(text);
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
    const long long limit = negative ? -static_cast<long long>(std::numeric_limits<LONG>::min())
                                     : std::numeric_limits<LONG>::max();
    long long magnitude = 0;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        magnitude = magnitude * 10 + (text[i] - u'0');
        if (magnitude > limit) magnitude = limit;
    }
    return static_cast<LONG>(negative ? -magnitude : magnitude);
}

double ReadCLocaleNumber(std::u16string_view text)
{
    std::size_t i = SkipWhiteSpace(text);
    if (i < text.size() && text[i] == u'+') ++i;
    // Only the characters a number can hold are handed on, as narrow text.
    std::string narrow;
    for (; i < text.size(); ++i) {
        const char16_t c = text[i];
        const bool numeric = (c >= u'0' && c <= u'9') || c == u'.' || c == u'-' || c == u'+' || c == u'e' || c == u'E';
        if (!numeric) break;
        narrow.push_back(static_cast<char>(c));
    }
    double value = 0;
    const auto [end, error] =
        std::from_chars(narrow.data(), narrow.data() + narrow.size(), value, std::chars_format::general);
    (void)end;
    return error == std::errc() ? value : 0.0;
}
