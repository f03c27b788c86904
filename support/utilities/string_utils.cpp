/*
 * Stateless helpers that search a list of strings, replace or upper-case characters, and escape
 * text for XML, each in one pass and without regard to the locale.
 */
#include "support/utilities/string_utils.h"

#include <algorithm>

bool ContainsString(const std::vector<std::u16string>& strings, const std::u16string& text)
{
    return std::find(strings.begin(), strings.end(), text) != strings.end();
}

int ReplaceChar(std::u16string& text, WCHAR from, WCHAR to)
{
    int count = 0;
    for (auto& c : text) {
        if (c == from) {
            c = to;
            ++count;
        }
    }
    return count;
}

std::u16string UpperCaseCopy(const std::u16string& text)
{
    std::u16string out = text;
    for (auto& c : out) {
        // Shifts by the distance between the two ASCII ranges: u'c' is u'a' + 2 and becomes u'A' +
        // 2, u'C'.
        if (c >= u'a' && c <= u'z') c = static_cast<WCHAR>(c - u'a' + u'A');
    }
    return out;
}

std::u16string EscapeXmlText(const std::u16string& text)
{
    std::u16string escaped;
    escaped.reserve(text.size());
    for (const WCHAR c : text) {
        // Reads the source and writes to a separate string, so the ampersand that starts an
        // inserted entity is not itself escaped.
        switch (c) {
        case u'&': escaped += u"&amp;"; break;
        case u'<': escaped += u"&lt;"; break;
        case u'>': escaped += u"&gt;"; break;
        case u'"': escaped += u"&quot;"; break;
        case u'\'': escaped += u"&apos;"; break;
        default: escaped += c; break;
        }
    }
    return escaped;
}
