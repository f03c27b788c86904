#include <gtest/gtest.h>

#include <vector>

#include "platform/windows.h"

namespace {

TEST(WideString, Utf8AndUtf16RoundTripIncludingSurrogatesAndBadInput)
{
    const std::string text = "a\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80";  // a ä € 😀
    const std::u16string wide = platform::Utf8ToUtf16(text);
    EXPECT_EQ(wide, (std::u16string{u'a', 0xE4, 0x20AC, 0xD83D, 0xDE00}));
    EXPECT_EQ(platform::Utf16ToUtf8(wide), text);
    EXPECT_EQ(platform::Utf8ToUtf16("\xC3"), std::u16string(1, 0xFFFD));
    EXPECT_EQ(platform::Utf8ToUtf16("\xC0\xAF"), std::u16string(1, 0xFFFD));  // overlong
    EXPECT_EQ(platform::Utf16ToUtf8(std::u16string(1, 0xD800)), "\xEF\xBF\xBD");
}

// Each case is tried alone and inside ASCII runs of every length up to a
// few words, so that it starts and ends at every place of the word-wise
// copying of ASCII, and around the 256 units the conversion gathers before
// it appends them.
std::vector<size_t> AsciiRunLengths(size_t words)
{
    std::vector<size_t> lengths;
    for (size_t n = 0; n <= 8 * words + 1; ++n) lengths.push_back(n);
    for (size_t n = 244; n <= 260; ++n) lengths.push_back(n);
    return lengths;
}

void ExpectUtf8ToUtf16AtEveryOffset(const std::string& bytes, const std::u16string& expected)
{
    for (size_t before : AsciiRunLengths(2)) {
        for (size_t after : {size_t{0}, size_t{1}, size_t{7}, size_t{8}, size_t{9}}) {
            const std::string text = std::string(before, 'x') + bytes + std::string(after, 'y');
            const std::u16string wanted = std::u16string(before, u'x') + expected + std::u16string(after, u'y');
            EXPECT_EQ(platform::Utf8ToUtf16(text), wanted) << "case of " << bytes.size() << " bytes after " << before;
        }
    }
}

void ExpectUtf16ToUtf8AtEveryOffset(const std::u16string& units, const std::string& expected)
{
    for (size_t before : AsciiRunLengths(1)) {
        for (size_t after : {size_t{0}, size_t{1}, size_t{3}, size_t{4}, size_t{5}}) {
            const std::u16string text = std::u16string(before, u'x') + units + std::u16string(after, u'y');
            const std::string wanted = std::string(before, 'x') + expected + std::string(after, 'y');
            EXPECT_EQ(platform::Utf16ToUtf8(text), wanted) << "case of " << units.size() << " units after " << before;
        }
    }
}

TEST(WideString, Utf8DecodingOfEachKindOfSequenceAnywhereInAsciiText)
{
    const std::u16string bad(1, 0xFFFD);
    const struct {
        std::string bytes;
        std::u16string units;
    } cases[] = {
        {"", u""},
        {"\x7F", u"\x7F"},
        {std::string(1, '\0'), std::u16string(1, u'\0')},
        {"\xC2\x80", u"\u0080"},
        {"\xDF\xBF", u"\u07FF"},
        {"\xE0\xA0\x80", u"\u0800"},
        {"\xEF\xBF\xBF", u"\uFFFF"},
        {"\xEE\x80\x80", u"\uE000"},
        {"\xF0\x90\x80\x80", u"\U00010000"},
        {"\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
        // An encoded surrogate, a code point past U+10FFFF and an overlong
        // form are one U+FFFD each, for all their bytes.
        {"\xED\xA0\x80", bad},
        {"\xED\xBF\xBF", bad},
        {"\xF4\x90\x80\x80", bad},
        {"\xF5\x80\x80\x80", bad},
        {"\xF7\xBF\xBF\xBF", bad},
        {"\xC0\x80", bad},
        {"\xC1\xBF", bad},
        {"\xE0\x9F\xBF", bad},
        {"\xF0\x8F\xBF\xBF", bad},
        // A byte that cannot start a sequence is one U+FFFD.
        {"\x80", bad},
        {"\xBF\xBF", bad + bad},
        {"\xF8\x88\x80\x80\x80", bad + bad + bad + bad + bad},
        {"\xFF", bad},
        // A sequence cut short is one U+FFFD for its lead, and what broke it
        // is read anew.
        {"\xC3", bad},
        {"\xE2\x82", bad + bad},
        {"\xF0\x9F\x98", bad + bad + bad},
        {"\xE2\x28\xA1", bad + u"(" + bad},
        {"\xC3\xC3\xA4", bad + u"\u00E4"},
        {"\xF0\x9F\x98\x41", bad + bad + bad + u"A"},
        {"a\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80", u"a\u00E4\u20AC\U0001F600"},
    };
    for (const auto& c : cases) ExpectUtf8ToUtf16AtEveryOffset(c.bytes, c.units);
}

TEST(WideString, Utf16EncodingOfEachKindOfUnitAnywhereInAsciiText)
{
    const std::string bad = "\xEF\xBF\xBD";
    const struct {
        std::u16string units;
        std::string bytes;
    } cases[] = {
        {u"", ""},
        {u"\x7F", "\x7F"},
        {std::u16string(1, u'\0'), std::string(1, '\0')},
        {u"\u0080", "\xC2\x80"},
        {u"\u00FF", "\xC3\xBF"},
        {u"\u07FF", "\xDF\xBF"},
        {u"\u0800", "\xE0\xA0\x80"},
        {u"\uFFFF", "\xEF\xBF\xBF"},
        {u"\U00010000", "\xF0\x90\x80\x80"},
        {u"\U0010FFFF", "\xF4\x8F\xBF\xBF"},
        // Unpaired surrogates are U+FFFD each.
        {std::u16string(1, 0xD800), bad},
        {std::u16string(1, 0xDBFF), bad},
        {std::u16string(1, 0xDC00), bad},
        {std::u16string(1, 0xDFFF), bad},
        {std::u16string{0xDC00, 0xD800}, bad + bad},
        {std::u16string{0xD800, 0xD800, 0xDC00}, bad + "\xF0\x90\x80\x80"},
        {std::u16string{0xD83D, u'A'}, bad + "A"},
        // Text that is all three-byte characters takes its full room.
        {std::u16string(9, 0x20AC),
         [] {
             std::string all;
             for (int k = 0; k < 9; ++k) all += "\xE2\x82\xAC";
             return all;
         }()},
        {u"\u00E4x\U0001F600\u20ACyz\u00E4",
         "\xC3\xA4x\xF0\x9F\x98\x80\xE2\x82\xAC"
         "yz\xC3\xA4"},
    };
    for (const auto& c : cases) ExpectUtf16ToUtf8AtEveryOffset(c.units, c.bytes);
}

TEST(WideString, EveryCodePointRoundTripsThroughUtf8)
{
    std::u16string all;
    for (char32_t cp = 1; cp <= 0x10FFFF; ++cp) {
        if (cp >= 0xD800 && cp <= 0xDFFF) continue;
        if (cp < 0x10000) {
            all.push_back(static_cast<char16_t>(cp));
        } else {
            all.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
            all.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
        }
    }
    const std::string bytes = platform::Utf16ToUtf8(all);
    // 127 of one byte, 1920 of two, 61440 of three, 1048576 of four.
    EXPECT_EQ(bytes.size(), 127u + 1920u * 2 + 61440u * 3 + 1048576u * 4);
    EXPECT_EQ(platform::Utf8ToUtf16(bytes), all);
}

TEST(WideString, NamesCompareIgnoringCase)
{
    EXPECT_TRUE(platform::EqualNoCase(u"Software\\Lumexa", u"SOFTWARE\\lumexa"));
    EXPECT_TRUE(platform::EqualNoCase(u"\u00e4", u"\u00c4"));
    EXPECT_FALSE(platform::EqualNoCase(u"abc", u"abd"));
    EXPECT_LT(platform::CompareNoCase(u"ab", u"ABC"), 0);
    EXPECT_EQ(_wcsicmp16(u"Path", u"PATH"), 0);
    EXPECT_EQ(wcslen16(u"four"), 4u);
}

}  // namespace
