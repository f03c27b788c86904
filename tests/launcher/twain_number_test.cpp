// The capability number: rounding, TW_FIX32 and the fixed-point arithmetic.
#include <gtest/gtest.h>

#include "launcher/twain_number.h"

namespace {

// Raw values are 16.16 fixed point: 65536 stands for 1.0, so kOne / 2 is 0.5 and 17 * kOne / 2 is
// 8.5.
constexpr std::int64_t kOne = 65536;

// The result is computed while the parameter list is built, so the test body only compares it with
// the expected raw value and kind.
struct ArithmeticCase {
    const char* name;
    CTwainNumber result;
    std::int64_t raw;
    bool fixed;
};

class TwainNumberArithmeticTest : public testing::TestWithParam<ArithmeticCase> {};

TEST_P(TwainNumberArithmeticTest, GivesTheRawValueAndKind)
{
    EXPECT_EQ(GetParam().result.Raw(), GetParam().raw);
    EXPECT_EQ(GetParam().result.IsFixed(), GetParam().fixed);
}

// Fixed operands carry the 65536 scale, so a product must lose it once and a quotient must regain
// it: 1.5 * 2.0 is 98304 * 131072 / 65536 = 196608, or 3.0. An integer factor carries no scale:
// 32768 * 300 is already 150.0. Division gives a fixed result even for two integers, and a zero
// divisor gives fixed 0.
INSTANTIATE_TEST_SUITE_P(
    Operations, TwainNumberArithmeticTest,
    testing::Values(
        ArithmeticCase{"AddIntegerToFixed", CTwainNumber(3) + CTwainNumber(kOne / 2, true), 3 * kOne + kOne / 2, true},
        ArithmeticCase{"SubtractFixedFromInteger", CTwainNumber(3) - CTwainNumber(kOne, true), 2 * kOne, true},
        ArithmeticCase{"AddIntegers", CTwainNumber(3) + CTwainNumber(4), 7, false},
        ArithmeticCase{"MultiplyFixedByFixed", CTwainNumber(3 * kOne / 2, true) * CTwainNumber(2 * kOne, true),
                       3 * kOne, true},
        ArithmeticCase{"MultiplyFixedByInteger", CTwainNumber(kOne / 2, true) * CTwainNumber(300), 150 * kOne, true},
        ArithmeticCase{"DivideFixedByFixed", CTwainNumber(3 * kOne, true) / CTwainNumber(2 * kOne, true), 3 * kOne / 2,
                       true},
        ArithmeticCase{"DivideIntegerByFixed", CTwainNumber(3) / CTwainNumber(2 * kOne, true), 3 * kOne / 2, true},
        ArithmeticCase{"DivideFixedByInteger", CTwainNumber(3 * kOne, true) / CTwainNumber(2), 3 * kOne / 2, true},
        // An 8.5 by 11 inch frame from 2550 by 3300 pixels at 300 dpi: the
        // integer dividend is scaled, so the quotient is not 65536 too small.
        ArithmeticCase{"DivideIntegerByInteger", CTwainNumber(2550) / CTwainNumber(300), 17 * kOne / 2, true},
        ArithmeticCase{"DivideByZero", CTwainNumber(5) / CTwainNumber(0), 0, true}),
    [](const testing::TestParamInfo<ArithmeticCase>& info) { return std::string(info.param.name); });

TEST(TwainNumberTest, FixedValuesRoundToTheNearestIntegerAndSplitIntoWholeAndFraction)
{
    // Exactly 2.5 rounds up to 3, while one raw unit less stays at 2.
    EXPECT_EQ(CTwainNumber(2 * kOne + kOne / 2, true).ToLong(), 3);
    EXPECT_EQ(CTwainNumber(2 * kOne + kOne / 2 - 1, true).ToLong(), 2);
    EXPECT_EQ(CTwainNumber(-kOne / 4, true).ToShort(), 0);
    EXPECT_EQ(CTwainNumber(-3 * kOne / 4, true).ToLong(), -1);
    EXPECT_EQ(CTwainNumber(77).ToLong(), 77);

    // Raw -32768 is -1 * 65536 + 32768: Whole rounds down and Frac is an unsigned part added to
    // it.
    const TW_FIX32 half = CTwainNumber(-kOne / 2, true).ToFix32();
    EXPECT_EQ(half.Whole, -1);
    EXPECT_EQ(half.Frac, 0x8000);
    EXPECT_EQ(CTwainNumber::FromFix32(half).Raw(), -kOne / 2);
    const TW_FIX32 whole = CTwainNumber(-300).ToFix32();
    EXPECT_EQ(whole.Whole, -300);
    EXPECT_EQ(whole.Frac, 0);
    // The integer 2 is greater than 1.0 in value, yet it sorts below because 2 is less than 65536.
    EXPECT_TRUE(CTwainNumber(2) < CTwainNumber(kOne, true));  // raw values compare
}

}  // namespace
