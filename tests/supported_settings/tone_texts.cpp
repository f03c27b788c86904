/*
 * Both readers fold the text to single blanks and then look for each item at a computed position,
 * not by splitting at blanks. An item of the wrong width therefore throws off those after it, and
 * one unreadable item refuses the whole text, never giving a partly filled table.
 */
#include "tests/supported_settings/tone_texts.h"

namespace j82test {

namespace {

std::string Normalised(std::string text, bool tabsAreBlanks)
{
    for (char& c : text) {
        if (c == '\r' || c == '\n' || (tabsAreBlanks && c == '\t')) c = ' ';
    }
    std::string single;
    // A leading run shrinks to one blank but is not removed, so text that starts with a blank has
    // no item at position 0 and is refused.
    for (char c : text) {
        if (c == ' ' && !single.empty() && single.back() == ' ') continue;
        single += c;
    }
    return single;
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// "0x" and exactly `digits` hexadecimal digits at `pos`, followed by a blank
// or the end of the text.
std::optional<unsigned> ItemAt(const std::string& text, size_t pos, int digits)
{
    // The length test comes first so that the character reads after it stay inside the text.
    if (pos + 2 + digits > text.size() || text[pos] != '0' || text[pos + 1] != 'x') return std::nullopt;
    unsigned value = 0;
    for (int k = 0; k < digits; ++k) {
        const int d = HexDigit(text[pos + 2 + k]);
        if (d < 0) return std::nullopt;
        value = value * 16 + static_cast<unsigned>(d);
    }
    const size_t after = pos + 2 + digits;
    if (after < text.size() && text[after] != ' ') return std::nullopt;
    return value;
}

}  // namespace

std::optional<std::array<unsigned, 256>> ReadGammaText(const std::string& text)
{
    const std::string items = Normalised(text, true);
    // 256 items of four characters with 255 blanks between them make 1279, so 1278 is one too few.
    if (items.size() <= 1278) return std::nullopt;
    std::array<unsigned, 256> table{};
    for (size_t i = 0; i < table.size(); ++i) {
        const auto value = ItemAt(items, 5 * i, 2);
        if (!value) return std::nullopt;
        table[i] = *value;
    }
    return table;
}

std::optional<std::array<unsigned, 9>> ReadMatrixText(const std::string& text)
{
    const std::string items = Normalised(text, false);
    // Nine items of five characters plus eight blanks make 53.
    if (items.size() < 53) return std::nullopt;
    std::array<unsigned, 9> matrix{};
    for (size_t i = 0; i < matrix.size(); ++i) {
        const auto value = ItemAt(items, 6 * i, 3);
        if (!value) return std::nullopt;
        matrix[i] = *value;
    }
    return matrix;
}

}  // namespace j82test
