// Frames: each value checked against the limits of the frame's document
// source (resource: width 8500, minimum width 2900, minimum length 2000,
// longest 236000) and corrected in the order Top, Left, Length, Width.
#include <optional>

#include "tests/settings_validation/validation_fixture.h"

namespace validationtest {
namespace {

// An empty member stands for a child the client leaves out: the test deletes that element and does
// not send a blank or a zero.
struct Frame {
    std::optional<long> top, left, length, width;
};

// One frame as the client sends it, then the four values the supported document must hold
// afterwards. The result is LLD_ERR_OK only where nothing had to be corrected.
struct FrameCase {
    const char* name;
    Frame sent;
    long top, left, length, width;
    DWORD result;
};

// A Top or Left that leaves no room for the minimum size falls back to 0 and is not clamped:
// 235000 is past 236000 - 2000 = 234000, and 6000 is past 8500 - 2900 = 5600. One that fits is
// kept and the size shrinks to what remains: Left 1000 gives width 8500 - 1000 = 7500, Top 13000
// gives length 236000 - 13000 = 223000. So the position must be settled before the size: in
// huge_values both offsets become 0 first, which leaves the full 236000 by 8500.
const FrameCase kFrameCases[] = {
    {"within_limits", {13000, 0, 11000, 8500}, 13000, 0, 11000, 8500, LLD_ERR_OK},
    {"too_wide", {0, 0, 11000, 9000}, 0, 0, 11000, 8500, LLD_ERR_VALUE_ADJUSTED},
    {"too_short", {0, 0, 1000, 8500}, 0, 0, 2000, 8500, LLD_ERR_VALUE_ADJUSTED},
    {"narrower_than_the_minimum", {0, 0, 11000, 100}, 0, 0, 11000, 2900, LLD_ERR_VALUE_ADJUSTED},
    {"reaching_past_the_right_edge", {0, 1000, 11000, 8000}, 0, 1000, 11000, 7500, LLD_ERR_VALUE_ADJUSTED},
    {"reaching_past_the_longest_length", {13000, 0, 236000, 8500}, 13000, 0, 223000, 8500, LLD_ERR_VALUE_ADJUSTED},
    {"top_beyond_the_last_minimum_length", {235000, 0, 11000, 8500}, 0, 0, 11000, 8500, LLD_ERR_VALUE_ADJUSTED},
    {"left_beyond_the_last_minimum_width", {0, 6000, 11000, 2900}, 0, 0, 11000, 2900, LLD_ERR_VALUE_ADJUSTED},
    {"negative_top", {-1, 0, 11000, 8500}, 0, 0, 11000, 8500, LLD_ERR_VALUE_ADJUSTED},
    {"missing_width", {0, 0, 11000, std::nullopt}, 0, 0, 11000, 2900, LLD_ERR_VALUE_ADJUSTED},
    {"missing_top", {std::nullopt, 0, 11000, 8500}, 0, 0, 11000, 8500, LLD_ERR_VALUE_ADJUSTED},
    {"huge_values", {2147483647, 2147483647, 2147483647, 2147483647}, 0, 0, 236000, 8500, LLD_ERR_VALUE_ADJUSTED},
};

class FrameValues : public ValidationTest, public testing::WithParamInterface<FrameCase> {};

TEST_P(FrameValues, AreCheckedAgainstTheSourceLimits)
{
    const FrameCase& c = GetParam();
    MSXML6StoreBSTR& client = ClientFromCurrent();
    const struct {
        const char16_t* name;
        std::optional<long> value;
    } children[] = {{u"Top", c.sent.top}, {u"Left", c.sent.left}, {u"Length", c.sent.length}, {u"Width", c.sent.width}};
    for (const auto& child : children) {
        const std::u16string path = kColor1Frame + u"/" + child.name;
        if (child.value) {
            ASSERT_TRUE(SetText(client, path, FormatNumber(*child.value)));
        } else {
            // A missing child is not an error: the call still succeeds with the adjusted code, and
            // the supported document gets 0 for Top or the minimum 2900 for Width.
            ASSERT_TRUE(DeleteFirst(client, path));
        }
    }
    EXPECT_EQ(SendClient(), c.result);
    EXPECT_EQ(SupportedText(kColor1Frame + u"/Top"), FormatNumber(c.top));
    EXPECT_EQ(SupportedText(kColor1Frame + u"/Left"), FormatNumber(c.left));
    EXPECT_EQ(SupportedText(kColor1Frame + u"/Length"), FormatNumber(c.length));
    EXPECT_EQ(SupportedText(kColor1Frame + u"/Width"), FormatNumber(c.width));
    // The current settings are derived from the corrected supported document, so they must show
    // the corrected length and not the one sent.
    EXPECT_EQ(CurrentText(kColor1Frame + u"/Length"), FormatNumber(c.length));
}

INSTANTIATE_TEST_SUITE_P(Cases, FrameValues, testing::ValuesIn(kFrameCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The overscan mark of each frame child: none reads as "Off"; "On" and
// "Auto" are copied; anything else is not.
TEST_F(ValidationTest, OverScanMarksOfTheFrameChildren)
{
    MSXML6StoreBSTR& client = ClientFromCurrent();
    ASSERT_TRUE(SetAttributeOf(client, kColor1Frame + u"/Top", u"OverScan", u"On"));
    ASSERT_TRUE(SetAttributeOf(client, kColor1Frame + u"/Left", u"OverScan", u"Auto"));
    // An unknown mark is dropped without a word: the result below stays LLD_ERR_OK, and no
    // OverScan attribute appears on the supported Width.
    ASSERT_TRUE(SetAttributeOf(client, kColor1Frame + u"/Width", u"OverScan", u"Sideways"));
    // An empty mark counts as none, so it comes out as "Off".
    ASSERT_TRUE(SetAttributeOf(client, kColor1Frame + u"/Length", u"OverScan", u""));
    EXPECT_EQ(SendClient(), LLD_ERR_OK);
    EXPECT_EQ(SupportedText(kColor1Frame + u"/Top/@OverScan"), u"On");
    EXPECT_EQ(SupportedText(kColor1Frame + u"/Left/@OverScan"), u"Auto");
    EXPECT_EQ(CountMatches(m_settings.Supported(), (kColor1Frame + u"/Width/@OverScan").c_str()), 0);
    EXPECT_EQ(SupportedText(kColor1Frame + u"/Length/@OverScan"), u"Off");
}

// The longest frame at the chosen resolution when the limits give lines
// (LongLengthLines, held to LongLength) or a resolution threshold
// (LongLengthAtDPI with SimplexResolution; both image sources are set, so
// DuplexResolution counts).
struct LongLengthCase {
    const char* name;
    // An XML fragment appended to the Limits of the ADF in the supported document.
    std::u16string limits;
    std::u16string resolution;
    long longest;
};

// Lines become a length in thousandths of an inch by lines * 1000 / resolution: 30000 at 300 gives
// 100000, while 90000 gives 300000 and is held to 236000. In the threshold rows the simplex value
// would decide the other way each time (300 is below 600 but above 200), so a mix-up of the two
// attributes fails both.
const LongLengthCase kLongLengthCases[] = {
    {"lines_at_300", u"<LongLengthLines>30000</LongLengthLines>", u"300", 100000},
    {"lines_held_to_the_long_length", u"<LongLengthLines>90000</LongLengthLines>", u"300", 236000},
    {"duplex_threshold_reached",
     u"<LongLengthAtDPI SimplexResolution=\"600\" DuplexResolution=\"300\">50000</LongLengthAtDPI>", u"300", 50000},
    {"duplex_threshold_not_reached",
     u"<LongLengthAtDPI SimplexResolution=\"200\" DuplexResolution=\"600\">50000</LongLengthAtDPI>", u"300", 236000},
};

class LongestFrame : public ValidationTest, public testing::WithParamInterface<LongLengthCase> {};

TEST_P(LongestFrame, DependsOnTheChosenResolution)
{
    const LongLengthCase& c = GetParam();
    ASSERT_TRUE(AppendXml(m_settings.Supported(), u"//Item[@ID=\"ADF\"]/Limits", c.limits));
    MSXML6StoreBSTR& client = ClientFromCurrent();
    ASSERT_TRUE(SetText(client, kColor1Resolutions + u"/Value", c.resolution));
    // Longer than the longest length of any row, so each case has to cut it. The expected values
    // need a frame whose Top is 0, since Top is taken off the longest length.
    ASSERT_TRUE(SetText(client, kColor1Frame + u"/Length", u"300000"));
    EXPECT_EQ(SendClient(), LLD_ERR_VALUE_ADJUSTED);
    EXPECT_EQ(SupportedText(kColor1Frame + u"/Length"), FormatNumber(c.longest));
}

INSTANTIATE_TEST_SUITE_P(Cases, LongestFrame, testing::ValuesIn(kLongLengthCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace validationtest
