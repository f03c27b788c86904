#include <gtest/gtest.h>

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
