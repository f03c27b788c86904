/*
 * Checks how a gamma table written as text, 256 items such as 0x1F, is parsed into bytes.
 * Generated texts, some with one item replaced, go through ParseGammaOf, and a table of cases
 * gives for each either the expected entries or the one error to be logged. Separate tests then
 * pin the byte layout of both entry widths and the handling of null arguments. Tables are mostly
 * filled with 0x5A beforehand, so a byte the parser did not write shows up.
 */
#include <algorithm>
#include <cwctype>

#include "driver/settings/gamma_matrix_ops.h"
#include "tests/gamma_matrix/settings_fixture.h"

namespace {

using gammatest::GammaText;
using gammatest::IdentityGammaText;

int Identity(int i) { return i; }
// Unlike the identity, this tells a parsed value from a mere index: entry 37 is 259 & 0xFF = 3. As
// 7 is odd, each byte value still occurs exactly once.
int TimesSeven(int i) { return (i * 7) & 0xFF; }

// Only A to F are changed; the x of the prefix is lower case already and must stay so, as an
// upper-case X is refused.
std::u16string LowerCase(std::u16string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](char16_t c) { return c >= u'A' && c <= u'F' ? static_cast<char16_t>(c - u'A' + u'a') : c; });
    return text;
}

// Item n starts at character 5n, four characters and one separator each, so item 7 is at 35. This
// holds only while the items before it are parted by single characters. A replacement of four
// characters leaves the later items where they were.
std::u16string WithItem(std::u16string text, int item, const std::u16string& replacement)
{
    return text.replace(static_cast<std::size_t>(item) * 5, 4, replacement);
}

struct GammaCase {
    // Becomes part of the test's name, so it must be unique and made of letters and digits.
    const char* name;
    std::u16string text;
    int (*value)(int);      // expected entries when it parses
    // Null marks a case that parses; then value must be set. In a failing case value is not called
    // and may be null.
    const char16_t* error;  // expected message when it fails
};

class GammaTextCases : public gammatest::LoggedSettings, public testing::WithParamInterface<GammaCase> {};

// A success is checked over the first 256 bytes only; the rest of the table belongs to the layout
// tests below.
TEST_P(GammaTextCases, ParsesOrFailsWithItsMessage)
{
    const GammaCase& c = GetParam();
    GammaTable table;
    table.fill(0x5A);
    const bool parsed = ParseGammaOf(&m_settings, c.text.c_str(), table.data(), GammaEntryWidth::OneByte);
    if (c.error == nullptr) {
        ASSERT_TRUE(parsed);
        for (int i = 0; i < 256; ++i) ASSERT_EQ(table[i], c.value(i)) << "entry " << i;
        EXPECT_TRUE(Errors().empty());
    } else {
        EXPECT_FALSE(parsed);
        // Comparing the whole list also proves that a failure logs one message and no more.
        EXPECT_EQ(Errors(), std::vector<std::u16string>{c.error});
        EXPECT_TRUE(std::all_of(table.begin(), table.end(), [](BYTE b) { return b == 0x5A; }))
            << "a failed parse leaves the table as it was";
    }
    EXPECT_TRUE(Traced(u"ParseGamma Entered."));
}

constexpr const char16_t* kWrongLength = u"ParseGamma failed because of wrong string length";
constexpr const char16_t* kBadValue = u"ParseGamma failed because of bad value";

// Several cases are built so that only one rule can decide. The 255 items with six blanks are at
// least as long as 256 items, so the text's raw length is not enough. The one-digit case has 257
// items, so it fails on a value and not on length. "0x0Z" replaces item 0 because it reads as 0,
// which is what the identity expects there. White space may trail the text but not lead it.
INSTANTIATE_TEST_SUITE_P(
    Texts, GammaTextCases,
    testing::Values(
        GammaCase{"DocumentLayoutSixteenToALine", IdentityGammaText(), Identity, nullptr},
        GammaCase{"BlanksTabsAndLineBreaksBetweenItems", GammaText(256, TimesSeven, u"  \t \r\n\t  "), TimesSeven,
                  nullptr},
        GammaCase{"TabsBetweenItems", GammaText(256, TimesSeven, u"\t"), TimesSeven, nullptr},
        GammaCase{"TrailingWhiteSpace", IdentityGammaText() + u"  \r\n\t ", Identity, nullptr},
        GammaCase{"LowerCaseDigits", LowerCase(GammaText(256, TimesSeven)), TimesSeven, nullptr},
        GammaCase{"ItemsPastThe256thAreIgnored", GammaText(300, Identity), Identity, nullptr},
        GammaCase{"Only255Items", GammaText(255, Identity), nullptr, kWrongLength},
        GammaCase{"255ItemsAndTrailingBlanks", GammaText(255, Identity) + u"      ", nullptr, kWrongLength},
        GammaCase{"Empty", u"", nullptr, kWrongLength},
        GammaCase{"DigitsThatAreNotHexadecimal", WithItem(IdentityGammaText(), 7, u"0xZZ"), nullptr, kBadValue},
        GammaCase{"OneDigitItemShiftsThoseAfterIt", WithItem(GammaText(257, Identity), 3, u"0xA "), nullptr, kBadValue},
        // As with "0x%2X", the digits before the first other character are the value.
        GammaCase{"SecondDigitNotHexadecimal", WithItem(GammaText(256, Identity), 0, u"0x0Z"), Identity, nullptr},
        GammaCase{"ThreeDigitItem", u"0x123 " + GammaText(256, Identity), nullptr, kBadValue},
        GammaCase{"UpperCaseX", WithItem(IdentityGammaText(), 0, u"0X00"), nullptr, kBadValue},
        GammaCase{"LeadingBlank", u" " + GammaText(256, Identity), nullptr, kBadValue}),
    [](const testing::TestParamInfo<GammaCase>& info) { return std::string(info.param.name); });

using GammaTextLayout = gammatest::LoggedSettings;

// Entry i takes bytes 2i and 2i + 1, high byte first, so entry 255 ends the table at bytes 510 and
// 511.
TEST_F(GammaTextLayout, TwoByteIdentityIsHighByteZeroThenTheValue)
{
    GammaTable table;
    table.fill(0x5A);
    ASSERT_TRUE(ParseGammaOf(&m_settings, IdentityGammaText().c_str(), table.data(), GammaEntryWidth::TwoByte));
    EXPECT_EQ(std::vector<BYTE>(table.begin(), table.begin() + 6),
              (std::vector<BYTE>{0x00, 0x00, 0x00, 0x01, 0x00, 0x02}));
    for (int i = 0; i < 256; ++i) {
        ASSERT_EQ(table[2 * i], 0x00) << "high byte of entry " << i;
        ASSERT_EQ(table[2 * i + 1], i) << "value byte of entry " << i;
    }
    EXPECT_EQ(table[510], 0x00);
    EXPECT_EQ(table[511], 0xFF);
}

// The second half held 0x5A before the call, so the zeros there must come from the parser.
TEST_F(GammaTextLayout, OneByteIdentityFillsTheFirstHalfAndZeroesTheRest)
{
    GammaTable table;
    table.fill(0x5A);
    ASSERT_TRUE(ParseGammaOf(&m_settings, IdentityGammaText().c_str(), table.data(), GammaEntryWidth::OneByte));
    for (int i = 0; i < 256; ++i) ASSERT_EQ(table[i], i);
    EXPECT_TRUE(std::all_of(table.begin() + 256, table.end(), [](BYTE b) { return b == 0; }));
}

// The text is valid, so only the missing buffer can cause the refusal.
TEST_F(GammaTextLayout, NoOutputBufferIsRefused)
{
    EXPECT_FALSE(ParseGammaOf(&m_settings, IdentityGammaText().c_str(), nullptr, GammaEntryWidth::TwoByte));
    EXPECT_EQ(Errors(), std::vector<std::u16string>{u"ParseGamma failed because of invalid pbyData"});
}

// A null text gives the same message as the empty text among the cases above, instead of being
// dereferenced.
TEST_F(GammaTextLayout, NullTextReadsAsEmpty)
{
    GammaTable table{};
    EXPECT_FALSE(ParseGammaOf(&m_settings, nullptr, table.data(), GammaEntryWidth::TwoByte));
    EXPECT_EQ(Errors(), std::vector<std::u16string>{kWrongLength});
}

}  // namespace
