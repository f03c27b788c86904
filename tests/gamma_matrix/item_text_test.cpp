/*
 * Pins down how setting texts are cleaned and read as numbers. NormaliseItemText is checked for
 * how it folds line breaks and tabs and shortens runs of blanks, ReadDecimalInteger and
 * ReadCLocaleNumber for what they return on signs, trailing characters, empty text and values out
 * of range. Each function has a table of cases that a parameterised suite runs row by row, so a
 * new rule is covered by adding a row. The cases share no state and may run in any order.
 */
#include <gtest/gtest.h>

#include <limits>

#include "driver/settings/item_text.h"
#include "driver/settings/settings_number_text.h"

namespace {

struct NormaliseCase {
    const char16_t* text;
    LineBreakFolding folding;
    const char16_t* expected;
};

class NormaliseItemTextCases : public testing::TestWithParam<NormaliseCase> {};

TEST_P(NormaliseItemTextCases, LeavesSingleBlanksBetweenItems)
{
    const NormaliseCase& c = GetParam();
    EXPECT_EQ(NormaliseItemText(c.text, c.folding), c.expected);
}

// The two foldings differ only in the tab. For "a\r\n\tb", kGamma turns all three characters into
// blanks and gives "a b", while kMatrix folds the line break to one blank and keeps the tab,
// giving "a \tb".
constexpr auto kGamma = LineBreakFolding::LineBreaksAndTabs;
constexpr auto kMatrix = LineBreakFolding::LineBreaksOnly;

INSTANTIATE_TEST_SUITE_P(Texts, NormaliseItemTextCases,
                         testing::Values(NormaliseCase{u"a b", kGamma, u"a b"},
                                         NormaliseCase{u"a    b  c", kGamma, u"a b c"},
                                         NormaliseCase{u"a\r\n\tb", kGamma, u"a b"},
                                         NormaliseCase{u"a\r\n\tb", kMatrix, u"a \tb"},
                                         NormaliseCase{u"a\t b", kMatrix, u"a\t b"},
                                         // A double blank at the very end goes entirely, a single one stays.
                                         NormaliseCase{u"a  ", kGamma, u"a"}, NormaliseCase{u"a     ", kGamma, u"a"},
                                         NormaliseCase{u"a\r\n", kGamma, u"a"}, NormaliseCase{u"a ", kGamma, u"a "},
                                         NormaliseCase{u"   a", kGamma, u" a"}, NormaliseCase{u"  ", kGamma, u""},
                                         NormaliseCase{u"", kGamma, u""}));

TEST(NormaliseItemText, LongRunsOfBlanksCostOnePass)
{
    // Four million blanks between the items and a million tabs after them. No time is asserted, so
    // a cost that grows with the square of the run would show up as a test that hardly ends, not
    // as a failed expectation.
    const std::u16string text = u"0x01" + std::u16string(4'000'000, u' ') + u"0x02" + std::u16string(1'000'000, u'\t');
    EXPECT_EQ(NormaliseItemText(text, kGamma), u"0x01 0x02");
}

struct IntegerCase {
    const char16_t* text;
    LONG expected;
};

class DecimalIntegerCases : public testing::TestWithParam<IntegerCase> {};

TEST_P(DecimalIntegerCases, ReadsAsTheStoreReadsIntegers)
{
    EXPECT_EQ(ReadDecimalInteger(GetParam().text), GetParam().expected);
}

// Reading stops at the first character that is no digit, so "1.9" gives 1, and text without
// leading digits gives 0. Values out of range are held to the limits of a LONG. The lowest is
// written as -2147483647 - 1 because 2147483648 does not fit an int.
INSTANTIATE_TEST_SUITE_P(Texts, DecimalIntegerCases,
                         testing::Values(IntegerCase{u"128", 128}, IntegerCase{u"  \t42", 42}, IntegerCase{u"-7", -7},
                                         IntegerCase{u"+9", 9}, IntegerCase{u"12abc", 12}, IntegerCase{u"1.9", 1},
                                         IntegerCase{u"abc", 0}, IntegerCase{u"", 0},
                                         IntegerCase{u"99999999999", 2147483647},
                                         IntegerCase{u"-99999999999", -2147483647 - 1}));

struct NumberCase {
    const char16_t* text;
    double expected;
};

class CLocaleNumberCases : public testing::TestWithParam<NumberCase> {};

TEST_P(CLocaleNumberCases, ReadsWithAPointAsTheDecimalMark)
{
    EXPECT_DOUBLE_EQ(ReadCLocaleNumber(GetParam().text), GetParam().expected);
}

// A comma ends the number, so "1,5" reads as 1.0, whereas an exponent belongs to it and "1e1"
// reads as 10.0.
INSTANTIATE_TEST_SUITE_P(Texts, CLocaleNumberCases,
                         testing::Values(NumberCase{u"1.0", 1.0}, NumberCase{u" 2.5", 2.5}, NumberCase{u"+0.5", 0.5},
                                         NumberCase{u"-1.5", -1.5}, NumberCase{u"4", 4.0}, NumberCase{u"1e1", 10.0},
                                         NumberCase{u"0.7abc", 0.7}, NumberCase{u"1,5", 1.0}, NumberCase{u"abc", 0.0},
                                         NumberCase{u"", 0.0},
                                         // Beyond a double: the nearer of infinity and zero.
                                         NumberCase{u"1e400", std::numeric_limits<double>::infinity()},
                                         NumberCase{u"-1e400", -std::numeric_limits<double>::infinity()},
                                         NumberCase{u"1e-400", 0.0}, NumberCase{u"0.0000e-400", 0.0},
                                         NumberCase{u"123.4e-401", 0.0}));

}  // namespace
