// Range values: accepted as written when on a step within the bounds, else
// replaced by the nearest allowed value below (or the bound), written in the
// precision of the Range.
#include "tests/settings_validation/validation_fixture.h"

namespace validationtest {
namespace {

struct RangeCase {
    const char* name;
    std::u16string path;
    std::u16string sent;
    std::u16string written;
    DWORD result;
};

const RangeCase kRangeCases[] = {
    {"on a decimal step", kColor1Gamma, u"2.5", u"2.5", LLD_ERR_OK},
    {"between decimal steps", kColor1Gamma, u"1.05", u"1.0", LLD_ERR_VALUE_ADJUSTED},
    {"above a decimal maximum", kColor1Gamma, u"4.5", u"4.0", LLD_ERR_VALUE_ADJUSTED},
    {"below a decimal minimum", kColor1Gamma, u"0.2", u"0.5", LLD_ERR_VALUE_ADJUSTED},
    {"whole value", kColor1Brightness, u"200", u"200", LLD_ERR_OK},
    {"above a whole maximum", kColor1Brightness, u"300", u"255", LLD_ERR_VALUE_ADJUSTED},
    {"below a whole minimum", kColor1Brightness, u"0", u"1", LLD_ERR_VALUE_ADJUSTED},
    {"between whole steps", kColor1Brightness, u"127.5", u"127", LLD_ERR_VALUE_ADJUSTED},
    {"not a number", kColor1Brightness, u"bright", u"1", LLD_ERR_VALUE_ADJUSTED},
};

class RangeValues : public ValidationTest, public testing::WithParamInterface<RangeCase> {};

TEST_P(RangeValues, AreAcceptedOrReplaced)
{
    const RangeCase& c = GetParam();
    ASSERT_TRUE(SetText(ClientFromCurrent(), c.path, c.sent));
    EXPECT_EQ(SendClient(), c.result);
    EXPECT_EQ(SupportedText(c.path), c.written);
    EXPECT_EQ(CurrentText(c.path), c.written);
    const std::u16string logged =
        std::u16string(u"SetCurrent failed because of bad Range (value out of range)- ") +
        u"/Scanner/DocumentSources/List/Item[@ID=\"ADF\"]/ImageSources/List/Item[@ID=\"Front1\"]"
        u"/Streams/List/Item[@ID=\"Color1\"]/ImageQuality/" +
        c.path.substr(c.path.find(u"ImageQuality/") + 13);
    EXPECT_EQ(m_log.HasError(logged), c.result == LLD_ERR_VALUE_ADJUSTED);
}

INSTANTIATE_TEST_SUITE_P(Cases, RangeValues, testing::ValuesIn(kRangeCases), [](const auto& info) {
    std::string name = info.param.name;
    for (char& ch : name) {
        if (ch == ' ' || ch == '-') ch = '_';
    }
    return name;
});

// Decimal texts stand for exactly the value they spell: 2.01 and 4.10 are
// whole steps of 0.01 from 0.5, and 4.10 is the maximum itself.
TEST_F(ValidationTest, DecimalValuesOnHundredthStepsAreExact)
{
    ASSERT_TRUE(SetAttributeOf(m_settings.Supported(), kColor1Gamma, u"Step", u"0.01"));
    ASSERT_TRUE(SetAttributeOf(m_settings.Supported(), kColor1Gamma, u"Maximum", u"4.10"));
    for (const std::u16string value : {u"2.01", u"4.10", u"0.57"}) {
        ASSERT_TRUE(SetText(ClientFromCurrent(), kColor1Gamma, value));
        EXPECT_EQ(SendClient(), LLD_ERR_OK) << std::string(value.begin(), value.end());
        EXPECT_EQ(SupportedText(kColor1Gamma), value);
    }
    // Between steps, the replacement shows the step's two decimals.
    ASSERT_TRUE(SetText(ClientFromCurrent(), kColor1Gamma, u"2.015"));
    EXPECT_EQ(SendClient(), LLD_ERR_VALUE_ADJUSTED);
    EXPECT_EQ(SupportedText(kColor1Gamma), u"2.01");
}

}  // namespace
}  // namespace validationtest
