/*
 * Checks that ParseMatrixOf turns a text of nine hexadecimal items into a ColourMatrix, or fails
 * with one logged message and leaves the output alone. The cases run on the LoggedSettings
 * fixture, whose logger is handed to the parser and whose recorded errors and traces are then
 * compared. Together they show that items are read at a fixed pitch after line breaks and runs of
 * blanks have been folded, not split at separators.
 */
#include "driver/settings/gamma_matrix_ops.h"
#include "tests/gamma_matrix/settings_fixture.h"

namespace {

using gammatest::kIdentityMatrixText;

const ColourMatrix kIdentity = {0x400, 0, 0, 0, 0x400, 0, 0, 0, 0x400};
const ColourMatrix kMixed = {0x3FF, 0x012, 0xABC, 0x000, 0xFFF, 0x001, 0x100, 0x0F0, 0x00F};

struct MatrixCase {
    const char* name;
    std::u16string text;
    // Ignored in rows that set error, which therefore pass {} here.
    ColourMatrix expected;  // when it parses
    const char16_t* error;  // expected message when it fails
};

class MatrixTextCases : public gammatest::LoggedSettings, public testing::WithParamInterface<MatrixCase> {};

TEST_P(MatrixTextCases, ParsesOrFailsWithItsMessage)
{
    const MatrixCase& c = GetParam();
    ColourMatrix matrix;
    // A marker that no case expects as a value: after a failure all nine elements must still hold
    // it, and after a success none may.
    matrix.fill(0x5A5A);
    const bool parsed = ParseMatrixOf(&m_settings, c.text.c_str(), matrix.data());
    if (c.error == nullptr) {
        ASSERT_TRUE(parsed);
        EXPECT_EQ(matrix, c.expected);
        EXPECT_TRUE(Errors().empty());
    } else {
        EXPECT_FALSE(parsed);
        // Comparing the whole list also proves that nothing else was logged.
        EXPECT_EQ(Errors(), std::vector<std::u16string>{c.error});
        ColourMatrix untouched;
        untouched.fill(0x5A5A);
        EXPECT_EQ(matrix, untouched);
    }
    EXPECT_TRUE(Traced(u"ParseMatrix Entered."));
}

constexpr const char16_t* kMatrixWrongLength = u"ParseMatrix failed because of wrong string length";
constexpr const char16_t* kMatrixBadValue = u"ParseMatrix failed because of bad value";

// Each item takes five characters and one separator, so item n starts at offset 6n. Eight items
// make 47 characters, short of the 53 that nine need, hence the length error. With "0x40" first,
// the second item is read from offset 6, which holds the "x" of "0x000", hence the bad value.
INSTANTIATE_TEST_SUITE_P(
    Texts, MatrixTextCases,
    testing::Values(
        MatrixCase{"Identity", kIdentityMatrixText, kIdentity, nullptr},
        MatrixCase{"AllDigitsOfEitherCase", u"0x3FF 0x012 0xabc 0x000 0xFFF 0x001 0x100 0x0f0 0x00F", kMixed, nullptr},
        MatrixCase{"LineBreaksAndRunsOfBlanks", u"0x400   0x000 0x000\r\n0x000 0x400 0x000\n\n0x000 0x000 0x400\r\n",
                   kIdentity, nullptr},
        // The separator is never read: a tab standing in for a blank keeps the pitch.
        MatrixCase{"OneTabInPlaceOfEachBlank", u"0x400\t0x000\t0x000\t0x000\t0x400\t0x000\t0x000\t0x000\t0x400",
                   kIdentity, nullptr},
        // A tab is not folded, so a tab next to a blank shifts every later item.
        MatrixCase{
            "TabAndBlankBetweenItems", u"0x400\t 0x000 0x000 0x000 0x400 0x000 0x000 0x000 0x400", {}, kMatrixBadValue},
        MatrixCase{"EightItems", u"0x400 0x000 0x000 0x000 0x400 0x000 0x000 0x000", {}, kMatrixWrongLength},
        MatrixCase{"Empty", u"", {}, kMatrixWrongLength},
        MatrixCase{"DigitsThatAreNotHexadecimal",
                   u"0x400 0x000 0xG00 0x000 0x400 0x000 0x000 0x000 0x400",
                   {},
                   kMatrixBadValue},
        // As with "0x%3X", the digits before the first other character are the value.
        MatrixCase{"LaterDigitNotHexadecimal",
                   u"0x4G0 0x000 0x000 0x000 0x400 0x000 0x000 0x000 0x400",
                   {0x4, 0, 0, 0, 0x400, 0, 0, 0, 0x400},
                   nullptr},
        MatrixCase{"TwoDigitItemShiftsThoseAfterIt",
                   u"0x40 0x000 0x000 0x000 0x400 0x000 0x000 0x000 0x400 0x000",
                   {},
                   kMatrixBadValue}),
    [](const testing::TestParamInfo<MatrixCase>& info) { return std::string(info.param.name); });

using MatrixText = gammatest::LoggedSettings;

TEST_F(MatrixText, NoOutputIsRefused)
{
    // The text is valid, so the null output alone causes the refusal.
    EXPECT_FALSE(ParseMatrixOf(&m_settings, kIdentityMatrixText.c_str(), nullptr));
    EXPECT_EQ(Errors(), std::vector<std::u16string>{u"ParseMatrix failed because of invalid pMatrix"});
}

}  // namespace
