/*
 * Collects the line's switch words, then searches them in two passes, so a registration word wins
 * over Service wherever it stands: "/Service /RegServer" gives RegServer. The words are views into
 * the caller's line and are used only during the call.
 */
#include "hal/service/j82hq/command_line_switches.h"

#include <vector>

namespace {

// Folds only A to Z. The lengths must match, so RegServerPerUser is not taken for RegServer.
bool SameWord(std::u16string_view word, std::u16string_view name)
{
    if (word.size() != name.size()) return false;
    for (size_t i = 0; i < word.size(); ++i) {
        char16_t a = word[i];
        char16_t b = name[i];
        if (a >= u'A' && a <= u'Z') a = static_cast<char16_t>(a - u'A' + u'a');
        if (b >= u'A' && b <= u'Z') b = static_cast<char16_t>(b - u'A' + u'a');
        if (a != b) return false;
    }
    return true;
}

std::vector<std::u16string_view> SwitchWords(std::u16string_view line)
{
    std::vector<std::u16string_view> words;
    // The scan goes on from the next character, not from the word's end: "-a-b" gives "a-b" and
    // "b". A lone "-" gives an empty word, which matches no name.
    for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] != u'-' && line[i] != u'/') continue;
        size_t end = i + 1;
        while (end < line.size() && line[end] != u' ' && line[end] != u'\t') ++end;
        words.push_back(line.substr(i + 1, end - i - 1));
    }
    return words;
}

}  // namespace

HalSwitch FindHalSwitch(std::u16string_view line)
{
    const std::vector<std::u16string_view> words = SwitchWords(line);
    for (const std::u16string_view word : words) {
        if (SameWord(word, u"UnregServer")) return HalSwitch::UnregServer;
        if (SameWord(word, u"RegServer")) return HalSwitch::RegServer;
        if (SameWord(word, u"UnregServerPerUser")) return HalSwitch::UnregServerPerUser;
        if (SameWord(word, u"RegServerPerUser")) return HalSwitch::RegServerPerUser;
    }
    for (const std::u16string_view word : words) {
        if (SameWord(word, u"Service")) return HalSwitch::Service;
    }
    return HalSwitch::None;
}
