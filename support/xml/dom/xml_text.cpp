/*
 * Converts text between UTF-16 and UTF-8 and provides white-space trimming and decimal reading.
 * The functions keep no state.
 */
#include "support/xml/dom/xml_text.h"

#include <climits>

#include "platform/base/wide_string.h"

namespace xmldom {

std::string ToUtf8(std::u16string_view text) { return platform::Utf16ToUtf8(text); }

std::u16string FromUtf8(const xmlChar* text)
{
    // A null pointer counts as empty text, so the result of an attribute lookup that found nothing
    // can be passed straight in.
    if (text == nullptr) return {};
    return platform::Utf8ToUtf16(reinterpret_cast<const char*>(text));
}

std::u16string FromUtf8(std::string_view text) { return platform::Utf8ToUtf16(text); }

bool IsXmlSpace(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }
bool IsXmlSpace(xmlChar c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::u16string TrimXmlSpace(std::u16string_view text)
{
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && IsXmlSpace(text[begin])) ++begin;
    while (end > begin && IsXmlSpace(text[end - 1])) --end;
    return std::u16string(text.substr(begin, end - begin));
}

int ReadDecimal(std::u16string_view text)
{
    size_t i = 0;
    // The C runtime's white space: blank, \t, \n, \v, \f, \r.
    while (i < text.size() && (text[i] == u' ' || (text[i] >= u'\t' && text[i] <= u'\r'))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    long long value = 0;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        value = value * 10 + (text[i] - u'0');
        // Holding the value at 2147483648, one above INT_MAX, keeps the next multiplication by 10
        // far from overflow however many digits follow. The extra one is needed for the negative
        // side: "-2147483648" comes out exact, while "2147483648" is cut to INT_MAX below.
        if (value > static_cast<long long>(INT_MAX) + 1) value = static_cast<long long>(INT_MAX) + 1;
    }
    if (negative) value = -value;
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

}  // namespace xmldom
