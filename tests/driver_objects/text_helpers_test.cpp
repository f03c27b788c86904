/*
 * Checks small text and locale helpers against tables of fixed results. The geographic id and the
 * ANSI code page outlive a single call, so a test that changes one puts back 244 or 1252 at its
 * end.
 */
#include <gtest/gtest.h>

#include "driver/common/lld_text_helpers.h"

namespace {

TEST(FormatByteList, ShowsAtMostTenBytes)
{
    const BYTE bytes[12] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0xAB, 0xCD};
    struct Row {
        size_t length;
        std::u16string text;
    } rows[] = {
        {0, u""},
        {3, u"0x00,0x01,0x02"},
        {10, u"0x00,0x01,0x02,0x03,0x04,0x05,0x06,0x07,0x08,0x09"},
        {11, u"0x00,0x01,0x02,0x03,0x04,0x05,0x06,0x07,0x08,0x09 (...)"},
        {12, u"0x00,0x01,0x02,0x03,0x04,0x05,0x06,0x07,0x08,0x09 (...)"},
    };
    for (const auto& r : rows) EXPECT_EQ(FormatByteList(bytes, r.length), r.text) << r.length;
}

TEST(NorthAmericanLocale, ByGeographicId)
{
    // Id 0 is expected to count as North American too.
    struct Row {
        DWORD geo;
        bool northAmerican;
    } rows[] = {{39, true}, {166, true}, {244, true}, {94, false}, {0, true}};
    for (const auto& r : rows) {
        platform::SetSystemGeoId(r.geo);
        EXPECT_EQ(IsNorthAmericanLocale(), r.northAmerican) << r.geo;
    }
    platform::SetSystemGeoId(244);
}

}  // namespace

#include "driver/common/wide_to_narrow.h"
#include "platform/gdi/code_page.h"

namespace {

TEST(WideToNarrow, UsesTheAnsiCodePageWithinOneBytePerCharacter)
{
    EXPECT_EQ(WideToNarrow(u"Stravo J82 #2"), "Stravo J82 #2");
    // In code page 1252 the accented letter becomes the one byte 0xE9 and the euro sign 0x80.
    EXPECT_EQ(WideToNarrow(u"caf\u00e9 \u20ac"), "caf\xE9 \x80");
    EXPECT_EQ(WideToNarrow(u"\u4e2d"), "?");
    EXPECT_EQ(WideToNarrow(u"a\0b"), "a");
    ASSERT_TRUE(platform::SetAnsiCodePage(932));
    // Two double-byte characters need four bytes; the block holds three.
    EXPECT_EQ(WideToNarrow(u"\u65e5\u672ca"), "\x93\xFA");
    // The two letters leave one byte of three, so the double-byte character is dropped whole and
    // not cut in half.
    EXPECT_EQ(WideToNarrow(u"ab\u65e5"), "ab");
    platform::SetAnsiCodePage(1252);
}

}  // namespace
