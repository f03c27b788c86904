/*
 * Checks text conversion between bytes and UTF-16 under code pages 1252 and 932 and under UTF-8,
 * together with the lead byte test that double-byte text depends on. The ANSI code page is shared
 * state: tests switch it through a ScopedCodePage object, and the first test expects 1252 to be in
 * force. Conversions are checked for their result, their count and the error they leave.
 */
#include <gtest/gtest.h>

#include <string>

#include "tests/common/gdi/gdi_surface.h"

namespace {

using j82test::ScopedCodePage;

// Converts in two passes: the first, without a buffer, gives the number of UTF-16 units, and the
// second fills a string of that size. The length is passed explicitly, so zero bytes inside the
// text would be converted like others. Both passes must agree on the count.
std::u16string Convert(const std::string& bytes, DWORD flags = 0)
{
    const int needed = MultiByteToWideChar(CP_ACP, flags, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    std::u16string out(static_cast<size_t>(needed), u'\0');
    const int written =
        MultiByteToWideChar(CP_ACP, flags, bytes.data(), static_cast<int>(bytes.size()), out.data(), needed);
    EXPECT_EQ(written, needed);
    return out;
}

TEST(AnsiCodePage, Is1252ByDefaultWithoutLeadBytesAndTakesOnly1252Or932)
{
    EXPECT_EQ(platform::AnsiCodePage(), 1252u);
    for (int b = 0; b < 256; ++b) EXPECT_FALSE(IsDBCSLeadByte(static_cast<BYTE>(b))) << b;
    // A refused page must leave the current one in force.
    EXPECT_FALSE(platform::SetAnsiCodePage(437));
    EXPECT_EQ(platform::AnsiCodePage(), 1252u);
}

TEST(AnsiCodePage, LeadBytesOf932)
{
    ScopedCodePage page(932);
    // Values on both sides of the borders of the two lead byte ranges, 0x81 to 0x9F and 0xE0 to
    // 0xFC. Bytes such as 0xB1 between them are single-byte characters.
    const struct {
        BYTE value;
        bool lead;
    } cases[] = {{0x41, false}, {0x80, false}, {0x81, true}, {0x9F, true}, {0xA0, false},
                 {0xB1, false}, {0xDF, false}, {0xE0, true}, {0xFC, true}, {0xFD, false}};
    for (const auto& c : cases) EXPECT_EQ(IsDBCSLeadByte(c.value) != FALSE, c.lead) << int(c.value);
}

TEST(MultiByteToWideChar, ConvertsInTheAnsiCodePage)
{
    // In 1252 each byte gives one unit, and 0x81, which has no character there, becomes U+0081. In
    // 932 a lead byte takes the next byte with it, so 82 A0 gives one unit, and what cannot be
    // converted becomes U+30FB. A byte that cannot trail is not swallowed: 82 20 gives U+30FB and
    // then the space.
    const struct {
        UINT codePage;
        std::string bytes;
        std::u16string expected;
    } cases[] = {
        {1252, "Abc", u"Abc"},
        {1252, "\x80\x81\x9f\xe9", {0x20AC, 0x0081, 0x0178, 0x00E9}},
        {932, "A\x82\xa0", u"A\u3042"},
        {932, "\x93\xfa\x96\x7b", u"\u65E5\u672C"},
        {932, "\xb1\x5c\x7e", {0xFF71, 0x005C, 0x007E}},
        {932, "\x82", {0x30FB}},              // lead byte at the end
        {932, "\x82\x20", {0x30FB, 0x0020}},  // lead byte before a byte that cannot trail
        {932, "\x85\x40", {0x30FB}},          // a pair without a character
    };
    for (const auto& c : cases) {
        ScopedCodePage page(c.codePage);
        EXPECT_EQ(Convert(c.bytes), c.expected) << c.codePage << " " << c.bytes;
    }
}

TEST(MultiByteToWideChar, CountsLengthsAsWindowsDoes)
{
    WCHAR out[8];
    // The filler shows whether a call wrote past the units it was entitled to.
    std::fill(std::begin(out), std::end(out), u'#');
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "ab", -1, out, 8), 3);  // the terminator is converted too
    // Built with a length of 3, because the plain literal would stop at its zero.
    EXPECT_EQ(std::u16string(out, 3), std::u16string(u"ab\0", 3));
    EXPECT_EQ(out[3], u'#');

    SetLastError(0);
    // Four characters do not fit in three places: the result is 0 rather than a shortened count.
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "abcd", 4, out, 3), 0);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(out[3], u'#');

    ScopedCodePage page(932);
    // Two pairs and one single byte: 5 bytes give 3 units.
    EXPECT_EQ(MultiByteToWideChar(CP_THREAD_ACP, 0, "\x82\xa0\x82\xa2z", 5, nullptr, 0), 3);
    // Naming 1252 goes past the 932 in force, so the same two bytes are now two characters.
    EXPECT_EQ(MultiByteToWideChar(1252, 0, "\x82\xa0", 2, nullptr, 0), 2);  // a page named by its number
}

TEST(MultiByteToWideChar, RefusesBadArgumentsAndReportsUntranslatableText)
{
    // Needed for the first case: in 932 the final 0x82 is a lead byte with nothing behind it.
    ScopedCodePage page(932);
    WCHAR out[8];
    const struct {
        UINT codePage;
        DWORD flags;
        const char* text;
        int length;
        DWORD error;
    } cases[] = {
        {CP_ACP, MB_ERR_INVALID_CHARS, "a\x82", 2, ERROR_NO_UNICODE_TRANSLATION},
        {CP_ACP, 0, nullptr, 2, ERROR_INVALID_PARAMETER},
        {CP_ACP, 0, "a", 0, ERROR_INVALID_PARAMETER},
        {CP_ACP, 0, "a", -2, ERROR_INVALID_PARAMETER},
        {437, 0, "a", 1, ERROR_INVALID_PARAMETER},
        {CP_ACP, 0x2, "a", 1, ERROR_INVALID_FLAGS},
    };
    for (const auto& c : cases) {
        SetLastError(0);
        EXPECT_EQ(MultiByteToWideChar(c.codePage, c.flags, c.text, c.length, out, 8), 0) << c.error;
        EXPECT_EQ(GetLastError(), c.error);
    }
    // The flags themselves are accepted: a complete pair passes the strict check and gives one
    // unit.
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS | MB_PRECOMPOSED, "\x82\xa0", 2, out, 8), 1);
}

}  // namespace

namespace {

TEST(MultiByteToWideChar, ConvertsUtf8AndRefusesItsInvalidSequencesWhenAsked)
{
    // 14 bytes that become 9 units: the last character takes a surrogate pair. The text holds a
    // genuine U+FFFD, which the strict conversion below must not mistake for a replaced error.
    const std::string text = "caf\xC3\xA9 \xEF\xBF\xBD \xF0\x9F\x98\x80";
    const std::u16string expected = u"caf\u00E9 \uFFFD \U0001F600";
    const int needed = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    ASSERT_EQ(needed, static_cast<int>(expected.size()));
    std::u16string out(static_cast<size_t>(needed), u'\0');
    ASSERT_EQ(MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()), out.data(),
                                  needed),
              needed);
    EXPECT_EQ(out, expected);

    const std::string invalid = "a\xC3z";
    // 0xC3 announces a second byte, but 'z' cannot be one. The lone 0xC3 becomes U+FFFD and the
    // 'z' survives, so 3 bytes give 3 units.
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, invalid.data(), 3, out.data(), needed), 3);
    EXPECT_EQ(out.substr(0, 3), u"a\uFFFDz");
    SetLastError(0);
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, invalid.data(), 3, out.data(), needed), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION));

    char back[32] = {};
    // The way back must restore the original bytes, surrogate pair included.
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, expected.data(), static_cast<int>(expected.size()), back,
                                          sizeof back, nullptr, nullptr);
    EXPECT_EQ(std::string(back, static_cast<size_t>(bytes)), text);
}

}  // namespace
