/*
 * Checks the tone curve from a single value up to whole gamma tables. CalcToneCurve is compared
 * with reference values for brightness, contrast and gamma, CombineChannelTone with sums about the
 * neutral 128. ApplyToneCurve then runs on identity tables, where entry i holds i, so each result
 * can be compared directly with the curve at i. Both entry widths are covered, along with the
 * clipping at the black and white levels.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "driver/settings/gamma_text.h"
#include "driver/settings/tone_curve.h"
#include "tests/gamma_matrix/settings_fixture.h"

namespace {

TEST(ToneCurve, NeutralValuesAreTheIdentityForEveryInput)
{
    // Brightness 128, contrast 128 and gamma 1.0 are neutral. All 256 inputs are tried, so a
    // rounding slip of one at a single value would fail.
    for (int v = 0; v <= 255; ++v) ASSERT_EQ(CalcToneCurve(static_cast<BYTE>(v), 128, 128, 1.0), v) << "input " << v;
}

struct CurveCase {
    int value;
    int brightness;
    int contrast;
    double gamma;
    int expected;
};

class ToneCurveCases : public testing::TestWithParam<CurveCase> {};

TEST_P(ToneCurveCases, GivesTheReferenceValue)
{
    const CurveCase& c = GetParam();
    EXPECT_EQ(CalcToneCurve(static_cast<BYTE>(c.value), static_cast<BYTE>(c.brightness), static_cast<BYTE>(c.contrast),
                            c.gamma),
              c.expected);
}

INSTANTIATE_TEST_SUITE_P(Brightness, ToneCurveCases,
                         // 255 at 0: e = 127/128, f = 1/128, h = 1/64, r = 1 - 1/128.
                         testing::Values(CurveCase{0, 255, 128, 1.0, 253}, CurveCase{255, 1, 128, 1.0, 1}));

// Contrast 255 steepens the curve around the middle: inputs 127 and 128 come out as 77 and 177,
// and 64 and 200 already reach 0 and 255. Contrast 1 flattens it, drawing 64 up to 126.
INSTANTIATE_TEST_SUITE_P(Contrast, ToneCurveCases,
                         testing::Values(CurveCase{0, 128, 255, 1.0, 0}, CurveCase{64, 128, 255, 1.0, 0},
                                         CurveCase{127, 128, 255, 1.0, 77}, CurveCase{128, 128, 255, 1.0, 177},
                                         CurveCase{129, 128, 255, 1.0, 226}, CurveCase{200, 128, 255, 1.0, 255},
                                         CurveCase{255, 128, 255, 1.0, 255}, CurveCase{64, 128, 1, 1.0, 126}));

// The result is 255 * (v / 255)^(1 / gamma) with the fraction cut off, not rounded. For 64 at
// gamma 2.0 that is 255 * 0.50098 = 127.75, giving 127; for 200 at gamma 0.5 it is 156.86, giving
// 156.
INSTANTIATE_TEST_SUITE_P(Gamma, ToneCurveCases,
                         testing::Values(CurveCase{64, 128, 128, 2.0, 127}, CurveCase{128, 128, 128, 2.0, 180},
                                         CurveCase{200, 128, 128, 2.0, 225}, CurveCase{64, 128, 128, 0.5, 16},
                                         CurveCase{128, 128, 128, 0.5, 64}, CurveCase{200, 128, 128, 0.5, 156}));

// Gamma values no validated document holds still give a byte, never an
// out-of-range conversion.
INSTANTIATE_TEST_SUITE_P(OddGamma, ToneCurveCases,
                         testing::Values(CurveCase{0, 128, 128, 0.0, 0}, CurveCase{100, 128, 128, 0.0, 0},
                                         CurveCase{255, 128, 128, 0.0, 255}, CurveCase{0, 128, 128, -1.0, 255},
                                         CurveCase{100, 128, 128, -1.0, 255},
                                         CurveCase{100, 128, 128, std::numeric_limits<double>::quiet_NaN(), 0}));

struct CombineCase {
    LONG mainValue;
    LONG channelValue;
    int expected;
};

class CombineChannelToneCases : public testing::TestWithParam<CombineCase> {};

TEST_P(CombineChannelToneCases, AddsAboutNeutralAndHoldsToAByte)
{
    const CombineCase& c = GetParam();
    // The same pair is passed for brightness and contrast, so one expected value serves both. The
    // gammas multiply: 2.0 * 0.75 = 1.5.
    const ToneValues tone = CombineChannelTone(c.mainValue, c.mainValue, 2.0, c.channelValue, c.channelValue, 0.75);
    EXPECT_EQ(tone.brightness, c.expected);
    EXPECT_EQ(tone.contrast, c.expected);
    EXPECT_DOUBLE_EQ(tone.gamma, 1.5);
}

// The sum is main + channel - 128, held to 0 ... 255: 150 + 100 - 128 = 122, while 200 + 200 - 128
// = 272 becomes 255 and 10 + 20 - 128 = -98 becomes 0.
INSTANTIATE_TEST_SUITE_P(Values, CombineChannelToneCases,
                         testing::Values(CombineCase{128, 128, 128}, CombineCase{150, 100, 122},
                                         CombineCase{200, 200, 255}, CombineCase{10, 20, 0}, CombineCase{255, 1, 128},
                                         CombineCase{1, 127, 0}, CombineCase{1, 128, 1}));

// Uses EXPECT_EQ because the fatal ASSERT macros work only in functions that return void. After a
// failed parse the test therefore carries on.
GammaTables IdentityTables(GammaEntryWidth width)
{
    GammaTables tables{};
    for (GammaTable& table : tables)
        EXPECT_EQ(ParseGammaText(gammatest::IdentityGammaText(), width, table), ItemTextResult::Parsed);
    return tables;
}

// The black and white levels keep their defaults of 0 and 255, so nothing is clipped.
StreamTone AllChannels(ToneValues values)
{
    StreamTone tone;
    tone.channels.fill(values);
    return tone;
}

// With two-byte entries only the value byte goes through the curve: a curve
// with curve(0) > 0 would otherwise turn every 0x00 high byte into curve(0).
TEST(ApplyToneCurve, TwoByteEntriesKeepTheirHighByteZero)
{
    GammaTables tables = IdentityTables(GammaEntryWidth::TwoByte);
    ApplyToneCurve(tables, AllChannels({255, 128, 1.0}), GammaEntryWidth::TwoByte);
    for (const GammaTable& table : tables) {
        EXPECT_EQ(table[0], 0x00);
        // The curve lifts 0 to 253, so the first entry becomes the bytes 0x00 0xFD.
        EXPECT_EQ(table[1], 253);
        for (int i = 0; i < 256; ++i) {
            ASSERT_EQ(table[2 * i], 0x00) << "high byte of entry " << i;
            ASSERT_EQ(table[2 * i + 1], CalcToneCurve(static_cast<BYTE>(i), 255, 128, 1.0)) << "entry " << i;
        }
    }
}

TEST(ApplyToneCurve, NeutralToneLeavesTheIdentityTableUnchanged)
{
    for (const GammaEntryWidth width : {GammaEntryWidth::OneByte, GammaEntryWidth::TwoByte}) {
        const GammaTables identity = IdentityTables(width);
        GammaTables tables = identity;
        ApplyToneCurve(tables, StreamTone{}, width);
        // Compares the whole arrays, including the half that one-byte entries do not use.
        EXPECT_EQ(tables, identity);
    }
}

TEST(ApplyToneCurve, EachChannelTakesItsOwnCurveAndTheLevelsClip)
{
    GammaTables tables = IdentityTables(GammaEntryWidth::OneByte);
    // One-byte entries take up only the first 256 bytes. The marker in the rest reveals writes
    // beyond them.
    for (GammaTable& table : tables) std::fill(table.begin() + 256, table.end(), BYTE{0x5A});
    StreamTone tone;
    tone.channels[0] = {255, 128, 1.0};  // red: brightness up
    tone.channels[1] = {128, 128, 1.0};  // green: neutral
    tone.channels[2] = {128, 128, 2.0};  // blue: gamma 2
    tone.blackLevel = 10;
    tone.whiteLevel = 200;
    // The levels act on the result of the curve, not on its input: blue 200 becomes 225 and only
    // then, being above 200, 255. A result equal to a level is kept, as green 10 and 200 show.
    ApplyToneCurve(tables, tone, GammaEntryWidth::OneByte);

    EXPECT_EQ(tables[0][0], 255) << "253 is above the white level";
    EXPECT_EQ(tables[1][9], 0) << "below the black level";
    EXPECT_EQ(tables[1][10], 10);
    EXPECT_EQ(tables[1][200], 200);
    EXPECT_EQ(tables[1][201], 255) << "above the white level";
    EXPECT_EQ(tables[2][64], 127);
    EXPECT_EQ(tables[2][128], 180);
    EXPECT_EQ(tables[2][200], 255) << "225 is above the white level";
    for (const GammaTable& table : tables) {
        EXPECT_TRUE(std::all_of(table.begin() + 256, table.end(), [](BYTE b) { return b == 0x5A; }))
            << "the unused half of a one-byte table is not touched";
    }
}

}  // namespace
