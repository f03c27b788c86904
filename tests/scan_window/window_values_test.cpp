// The value mappings of the conversion, over the documents' whole range.
#include <gtest/gtest.h>

#include <limits>

#include "driver/settings/window_values.h"

namespace {

// The ends of the range catch a mapping that multiplies in LONG before it limits the value, where
// the product would overflow.
constexpr LONG kMax = std::numeric_limits<LONG>::max();
constexpr LONG kMin = std::numeric_limits<LONG>::min();

TEST(JPEGQuality, FollowsTheTwoSlopesBetweenFloorAndCeiling)
{
    // Up to 50 the quality climbs from the floor to 50, then from 50 to the ceiling, with
    // fractions cut off. Ratio 25 gives 24 + 26 x 25 / 50 = 37, and 80 gives 50 + 42 x 30 / 50 =
    // 75.2, so 75.
    const std::pair<LONG, int> cases[] = {{0, 24},
                                          {25, 37},
                                          {50, 50},
                                          {51, 50},
                                          {80, 75},
                                          {99, 91},
                                          {100, 92},
                                          // Ratios outside 0 ... 100 stay within the floor and the ceiling.
                                          {-40, 24},
                                          {101, 92},
                                          {kMax, 92},
                                          {kMin, 24}};
    for (auto [ratio, quality] : cases) EXPECT_EQ(JPEGQualityOf(ratio, 24, 92), quality) << ratio;
}

TEST(BlankPageThreshold, IsThePercentageOf255HeldTo1To255)
{
    // Fractions are cut off: 50 percent is 127.5 and gives 127. Zero and negative percentages give
    // 1, not 0.
    const std::pair<LONG, int> cases[] = {{50, 127}, {100, 255}, {1, 2}, {0, 1}, {-1, 1}, {200, 255}, {kMax, 255}};
    for (auto [percent, threshold] : cases) EXPECT_EQ(BlankPageThresholdOf(percent), threshold) << percent;
}

TEST(DoubleFeedLevel, KnowsThreeSensitivities)
{
    // Taken as signed bytes the levels are -128, 0 and 127. Level 0 is a valid result, so an
    // unknown sensitivity has to be told by the empty optional and not by a zero.
    EXPECT_EQ(DoubleFeedLevelOf(0), BYTE{128});
    EXPECT_EQ(DoubleFeedLevelOf(1), BYTE{0});
    EXPECT_EQ(DoubleFeedLevelOf(2), BYTE{127});
    for (LONG other : {-1L, 3L, 128L}) EXPECT_FALSE(DoubleFeedLevelOf(other).has_value()) << other;
}

TEST(Rotation, CodesTheRightAngles)
{
    // Angles are not normalised: -90 and 360 give 0 like any other value outside the three.
    const std::pair<LONG, int> cases[] = {{90, 1}, {180, 2}, {270, 3}, {0, 0}, {45, 0}, {-90, 0}, {360, 0}};
    for (auto [degrees, code] : cases) EXPECT_EQ(RotationCodeOf(degrees), code) << degrees;
}

TEST(CropDeskew, NeedsTheSwitchTheRequestAndAResolutionWithinTheMaximum)
{
    struct Case {
        bool switchOn, crop, straighten;
        LONG resolution;
        int mode;
    };
    // Mode 1 is crop, 2 straighten and 3 both. The maxima are inclusive, and one request over its
    // limit turns off the other too: both at 600 gives 0, not crop alone.
    const Case cases[] = {
        {true, true, true, 300, 3},  {true, true, true, 600, 0},  // over the Straighten maximum
        {true, true, false, 600, 1}, {true, true, false, 601, 0},  {true, false, true, 300, 2},
        {true, false, true, 400, 0}, {true, false, false, 300, 0}, {false, true, true, 300, 0},
    };
    for (const Case& c : cases) {
        CropDeskewRequest r{c.switchOn, c.crop, c.straighten, c.resolution, 600, 300};
        EXPECT_EQ(CropDeskewModeOf(r), c.mode) << c.switchOn << c.crop << c.straighten << " " << c.resolution;
    }
}

TEST(FilterMask, IsAtLeastOneTimes17InOneByte)
{
    // Times 17 repeats a four-bit mask in both halves of the byte, so 15 becomes 0xFF. From 16 on
    // the product no longer fits: 272 leaves 16.
    const std::pair<LONG, int> cases[] = {{0, 17}, {-5, 17}, {1, 17}, {15, 255}, {16, (16 * 17) & 0xFF}};
    for (auto [mask, byte] : cases) EXPECT_EQ(FilterMaskByteOf(mask), byte) << mask;
}

TEST(DropOut, MarksTheSourceAndTheDroppedChannel)
{
    struct Case {
        bool flatbed, colour;
        const char16_t* filter;
        int adf;
    };
    // The feeder adds 0x80 to the flatbed's value. Colour ignores the filter, and filter names are
    // case-sensitive, so "red" counts as no drop-out.
    const Case cases[] = {
        {false, true, u"Red", 0xE0},    {true, true, u"None", 0x60},   {false, false, u"Red", 0xC8},
        {false, false, u"Green", 0xD0}, {false, false, u"Blue", 0xD8}, {false, false, u"None", 0xF0},
        {true, false, u"Red", 0x48},    {true, false, u"red", 0x70},
    };
    for (const Case& c : cases) EXPECT_EQ(DropOutOf(c.flatbed, c.colour, c.filter), c.adf);
}

TEST(StreamKind, FollowsTheBitDepthAndTheSampling)
{
    EXPECT_EQ(ImageCompOf(24), 5);
    EXPECT_EQ(ImageCompOf(8), 2);
    EXPECT_EQ(ImageCompOf(1), 0);
    // An unlisted depth falls back to 0, the same value as one bit.
    EXPECT_EQ(ImageCompOf(16), 0);
    EXPECT_EQ(ColourSamplingOf(1), 3);
    EXPECT_EQ(ColourSamplingOf(2), 2);
    EXPECT_EQ(ColourSamplingOf(4), 1);
}

}  // namespace
