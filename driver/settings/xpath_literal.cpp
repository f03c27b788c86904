#include "driver/settings/xpath_literal.h"

namespace {

// TEXT between two QUOTE characters. (Appended: a literal + a temporary
// string draws a false -Wrestrict from g++ 12 at -O3.)
std::u16string Quoted(char16_t quote, std::u16string_view text)
{
    std::u16string quoted(1, quote);
    quoted.append(text).append(1, quote);
    return quoted;
}

}  // namespace

std::u16string XPathLiteral(std::u16string_view value)
{
    if (value.find(u'"') == std::u16string_view::npos) return Quoted(u'"', value);
    if (value.find(u'\'') == std::u16string_view::npos) return Quoted(u'\'', value);

    // Both quotes: the runs between double quotes in double quotes, each
    // double quote on its own in single quotes. The value holds at least one
    // of each, so concat() always gets two arguments or more.
    std::u16string literal = u"concat(";
    bool first = true;
    auto append = [&](const std::u16string& piece) {
        if (!first) literal += u", ";
        literal += piece;
        first = false;
    };
    std::size_t start = 0;
    while (start < value.size()) {
        const std::size_t quote = value.find(u'"', start);
        const std::size_t end = quote == std::u16string_view::npos ? value.size() : quote;
        if (end > start) append(Quoted(u'"', value.substr(start, end - start)));
        if (quote == std::u16string_view::npos) break;
        append(u"'\"'");
        start = quote + 1;
    }
    literal += u")";
    return literal;
}
