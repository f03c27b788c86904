/*
 * Reads numbers from settings text without ever reporting an error: text with no number gives 0,
 * and a value out of range goes to the nearest bound, infinity or zero. Both readers skip leading
 * white space, accept a sign and ignore whatever follows the number.
 */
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
    // The magnitude of LONG's minimum is one more than its maximum, 2147483648 against 2147483647,
    // so the limit depends on the sign and needs the wider type.
    const long long limit = negative ? -static_cast<long long>(std::numeric_limits<LONG>::min())
                                     : std::numeric_limits<LONG>::max();
    long long magnitude = 0;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        magnitude = magnitude * 10 + (text[i] - u'0');
        // Clamping after every digit keeps the next multiplication by ten from overflowing,
        // however many digits follow; "99999999999" ends as 2147483647.
        if (magnitude > limit) magnitude = limit;
    }
    return static_cast<LONG>(negative ? -magnitude : magnitude);
}

namespace {

// The power of ten of a decimal number's first significant digit (the
// number's sign aside): 2 for "123.4", -3 for "0.00123", 1e5 -> 5.
long long DecimalExponentOf(std::string_view number)
{
    std::size_t i = 0;
    if (i < number.size() && (number[i] == '-' || number[i] == '+')) ++i;
    // Starting at -1 makes the first integer digit exponent 0: "123.4" counts 0, 1, 2. In
    // "0.00123" the two zeros after the point lower it to -3.
    long long exponent = -1;
    bool seen = false;  // a significant digit
    bool point = false;
    for (; i < number.size() && number[i] != 'e' && number[i] != 'E'; ++i) {
        if (number[i] == '.') {
            point = true;
        } else if (!seen && number[i] == '0') {
            if (point) --exponent;
        } else {
            seen = true;
            if (!point) ++exponent;
        }
    }
    if (!seen) return -1;
    if (i < number.size()) {
        ++i;
        bool negative = false;
        if (i < number.size() && (number[i] == '-' || number[i] == '+')) negative = number[i++] == '-';
        long long power = 0;
        // Stopping once the power reaches 1,000,000,000 prevents overflow on a very long exponent.
        for (; i < number.size() && power < 1'000'000'000; ++i) power = power * 10 + (number[i] - '0');
        exponent += negative ? -power : power;
    }
    return exponent;
}

}  // namespace

double ReadCLocaleNumber(std::u16string_view text)
{
    std::size_t i = SkipWhiteSpace(text);
    // std::from_chars accepts a minus sign but no leading plus.
    if (i < text.size() && text[i] == u'+') ++i;
    // Only the characters a number can hold are handed on, as narrow text.
    std::string narrow;
    for (; i < text.size(); ++i) {
        const char16_t c = text[i];
        const bool numeric = (c >= u'0' && c <= u'9') || c == u'.' || c == u'-' || c == u'+' || c == u'e' || c == u'E';
        // "12.5mm" hands on "12.5"; "inf" and "nan" stop at their first letter and so read as 0.
        if (!numeric) break;
        narrow.push_back(static_cast<char>(c));
    }
    double value = 0;
    const auto [end, error] =
        std::from_chars(narrow.data(), narrow.data() + narrow.size(), value, std::chars_format::general);
    if (error == std::errc::result_out_of_range) {
        // Beyond a double: the nearer of infinity and zero, however long
        // the text, so a range adjusts it to its nearer bound.
        const std::string_view number(narrow.data(), static_cast<std::size_t>(end - narrow.data()));
        const bool negative = !number.empty() && number[0] == '-';
        // The sign of the exponent is enough to tell the two cases apart: "1e400" gives 400 and
        // infinity, "1e-400" gives -400 and zero.
        if (DecimalExponentOf(number) < 0) return negative ? -0.0 : 0.0;
        return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    }
    return error == std::errc() ? value : 0.0;
}
