#include "driver/settings/item_text.h"

namespace {

bool IsFolded(char16_t c, LineBreakFolding folding)
{
    if (c == u'\r' || c == u'\n') return true;
    return folding == LineBreakFolding::LineBreaksAndTabs && c == u'\t';
}

int HexDigitValue(char16_t c)
{
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    return -1;
}

}  // namespace

// One pass: the result equals removing one blank of the first double blank
// again and again (both of them when the pair ends the text), without the
// quadratic cost on long runs of blanks.
std::u16string NormaliseItemText(std::u16string_view text, LineBreakFolding folding)
{
    std::u16string out;
    out.reserve(text.size());
    std::size_t run = 0;  // blanks in the run that ends the output so far
    for (char16_t c : text) {
        if (IsFolded(c, folding)) c = u' ';
        if (c == u' ') {
            if (run++ == 0) out.push_back(c);
            continue;
        }
        run = 0;
        out.push_back(c);
    }
    if (run >= 2) out.pop_back();
    return out;
}

bool ReadHexItem(std::u16string_view text, std::size_t position, int maxDigits, unsigned& value)
{
    if (position > text.size() || text.size() - position < 3) return false;
    if (text[position] != u'0' || text[position + 1] != u'x') return false;
    unsigned result = 0;
    int digits = 0;
    for (std::size_t i = position + 2; i < text.size() && digits < maxDigits; ++i, ++digits) {
        const int d = HexDigitValue(text[i]);
        if (d < 0) break;
        result = result * 16 + static_cast<unsigned>(d);
    }
    if (digits == 0) return false;
    value = result;
    return true;
}
