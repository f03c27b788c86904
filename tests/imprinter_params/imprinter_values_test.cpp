/*
 * Checks how each element of the imprinter item becomes a member of the record, and what the
 * record holds when the item, an element or a usable value is missing. FullItemRecord is the
 * expected outcome of a full document; EarlierRecord is put into the record beforehand where a
 * test must show which members are left alone. The parameterised tests vary the full document: its
 * IsSet or the whole item, one removed element, or one replaced text. ExpectRecord compares whole
 * records, while the bounds look at one member.
 */
#include <cfloat>
#include <cstdint>
#include <functional>

#include "tests/imprinter_params/imprinter_fixture.h"

namespace {

using namespace imprintertest;

// The record that ImprinterDocument::FullItem gives with the fixed names.
ImprinterParam FullItemRecord()
{
    ImprinterParam p;
    p.bEnabled = true;
    p.byPrinterMode = 2;
    p.fTopOffset = 0.5f;
    p.llCounterStart = 1000;
    // From Pages, whose value is 1; a 2 gives false.
    p.bSinglePage = true;
    p.bCleaning = true;
    p.lFontRotation = 270;
    p.byFontType = 1;
    // Derived from the text, not from an element of its own: date and time both present with
    // separators give 5.
    p.byDateTimeMode = 5;
    p.bFixedFont = true;
    // Taken from CounterDigits because the text ends in the counter escape; without that escape it
    // would be 0.
    p.byCounterDigits = 6;
    p.bCounterPresent = true;
    p.bDatePresent = true;
    p.bTimePresent = true;
    // What is left of {#d/}{#t:}Batch {User}{#0b} once the date, time and counter escapes are
    // taken off and {User} becomes operator.
    p.strImprintText = u"Batch operator";
    p.strDateSeparator = u"/";
    p.strTimeSeparator = u":";
    return p;
}

// A record left by an earlier conversion, different from FullItemRecord in
// every member the document sets.
ImprinterParam EarlierRecord()
{
    ImprinterParam p;
    // True, so that a conversion that disables the imprinter shows as a change.
    p.bEnabled = true;
    p.byPrinterMode = 9;
    p.fTopOffset = 3.25f;
    p.llCounterStart = 77;
    p.bSinglePage = false;
    p.bCleaning = false;
    p.lFontRotation = 90;
    p.byFontType = 3;
    p.byDateTimeMode = 1;
    p.bFixedFont = false;
    p.byCounterDigits = 4;
    p.bCounterPresent = true;
    p.bDatePresent = false;
    p.bTimePresent = true;
    p.strImprintText = u"Earlier";
    p.strDateSeparator = u"";
    p.strTimeSeparator = u"";
    return p;
}

// A member added to ImprinterParam has to be added here too, or no whole-record comparison notices
// it. EXPECT_EQ goes on after a mismatch, so one run lists every compared member that differs.
// Floats are compared exactly, which works because 0.5 and 3.25 have exact binary forms.
void ExpectRecord(const ImprinterParam& actual, const ImprinterParam& expected)
{
    EXPECT_EQ(actual.bEnabled, expected.bEnabled);
    EXPECT_EQ(actual.byPrinterMode, expected.byPrinterMode);
    EXPECT_EQ(actual.fTopOffset, expected.fTopOffset);
    EXPECT_EQ(actual.llCounterStart, expected.llCounterStart);
    EXPECT_EQ(actual.bSinglePage, expected.bSinglePage);
    EXPECT_EQ(actual.bCleaning, expected.bCleaning);
    EXPECT_EQ(actual.lFontRotation, expected.lFontRotation);
    EXPECT_EQ(actual.byFontType, expected.byFontType);
    EXPECT_EQ(actual.byDateTimeMode, expected.byDateTimeMode);
    EXPECT_EQ(actual.bFixedFont, expected.bFixedFont);
    EXPECT_EQ(actual.byCounterDigits, expected.byCounterDigits);
    EXPECT_EQ(actual.bCounterPresent, expected.bCounterPresent);
    EXPECT_EQ(actual.bDatePresent, expected.bDatePresent);
    EXPECT_EQ(actual.bTimePresent, expected.bTimePresent);
    EXPECT_EQ(actual.strImprintText, expected.strImprintText);
    EXPECT_EQ(actual.strDateSeparator, expected.strDateSeparator);
    EXPECT_EQ(actual.strTimeSeparator, expected.strTimeSeparator);
    EXPECT_EQ(actual.strFileName, expected.strFileName);
}

using ImprinterValues = ImprinterConversion;

TEST_F(ImprinterValues, AFullItemSetsEveryMemberAndIsTraced)
{
    m_param = EarlierRecord();
    ASSERT_TRUE(Convert(ImprinterDocument::FullItem()));
    ExpectRecord(m_param, FullItemRecord());
    EXPECT_TRUE(m_log->Contains(u"ConvertXmlToImprinterParam Entered."));
    EXPECT_TRUE(m_log->Contains(u"ConvertXmlToImprinterParam Exited: (TRUE)"));
}

TEST_F(ImprinterValues, TheCounterDigitsFollowTheCounterEscape)
{
    ImprinterDocument doc = ImprinterDocument::FullItem();
    ASSERT_TRUE(Convert(doc.Set(kPrinterEscString, u"{#d/}No counter")));
    EXPECT_FALSE(m_param.bCounterPresent);
    // 0 although the document still gives 6 digits: without the counter escape the element has no
    // effect.
    EXPECT_EQ(m_param.byCounterDigits, 0);

    // Set changes doc itself, so only the text differs from the conversion before; the same record
    // now gets the 6.
    ASSERT_TRUE(Convert(doc.Set(kPrinterEscString, u"Count{#0b}")));
    EXPECT_EQ(m_param.byCounterDigits, 6);
}

TEST_F(ImprinterValues, WithoutAReaderTheConversionFails)
{
    m_param = EarlierRecord();
    // Called directly because Convert supplies a document's reader. Failure must leave the record
    // whole, bEnabled included, unlike an absent item, which succeeds and clears it.
    EXPECT_FALSE(ConvertXmlToImprinterParamOf(&m_settings, SettingsTextReader{}, m_names, m_param));
    ExpectRecord(m_param, EarlierRecord());
}

struct EnableCase {
    const char* name;
    std::optional<std::u16string> isSet;  // nullopt: the item has no IsSet
    // False empties the document, so that IsSet is absent along with everything else.
    bool item;
};

// Found by GoogleTest through argument-dependent lookup; a failure then shows the case's name
// instead of the bytes of the struct.
void PrintTo(const EnableCase& c, std::ostream* os) { *os << c.name; }

class ImprinterEnabling : public ImprinterConversion, public testing::WithParamInterface<EnableCase> {};

TEST_P(ImprinterEnabling, AnItemNotSetDisablesAndChangesNothingElse)
{
    const EnableCase& c = GetParam();
    ImprinterDocument doc = ImprinterDocument::FullItem();
    if (c.isSet) doc.Set(kIsSet, *c.isSet);
    else doc.Remove(kIsSet);
    if (!c.item) doc = ImprinterDocument();
    m_param = EarlierRecord();
    // A disabled imprinter is a valid outcome, so the result is still true.
    EXPECT_TRUE(Convert(doc));
    ImprinterParam expected = EarlierRecord();
    expected.bEnabled = false;
    ExpectRecord(m_param, expected);
}

// Only the exact text true enables: True with a capital and the empty text disable just as an
// absent IsSet does.
INSTANTIATE_TEST_SUITE_P(Items, ImprinterEnabling,
                         testing::Values(EnableCase{"NoItem", std::nullopt, false},
                                         EnableCase{"NoIsSet", std::nullopt, true},
                                         EnableCase{"IsSetFalse", u"false", true},
                                         EnableCase{"IsSetCapitalised", u"True", true},
                                         EnableCase{"IsSetEmpty", u"", true}),
                         [](const testing::TestParamInfo<EnableCase>& info) { return std::string(info.param.name); });

struct MissingCase {
    const char* name;
    std::u16string path;
    // The members the element sets, as an earlier conversion left them.
    std::function<void(ImprinterParam& expected, const ImprinterParam& earlier)> keep;
};

void PrintTo(const MissingCase& c, std::ostream* os) { *os << c.name; }

class MissingElement : public ImprinterConversion, public testing::WithParamInterface<MissingCase> {};

TEST_P(MissingElement, LeavesItsMembersAndTheConversionSucceeds)
{
    const MissingCase& c = GetParam();
    m_param = EarlierRecord();
    // Starting from EarlierRecord, the missing element's members should come through unchanged
    // while the others take the document's values.
    EXPECT_TRUE(Convert(ImprinterDocument::FullItem().Remove(c.path)));
    ImprinterParam expected = FullItemRecord();
    // Puts the earlier values back for the members that the element would have set, such as 9
    // instead of 2 for byPrinterMode.
    c.keep(expected, EarlierRecord());
    ExpectRecord(m_param, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Elements, MissingElement,
    testing::Values(
        MissingCase{"PrinterEscString", kPrinterEscString,
                    [](ImprinterParam& e, const ImprinterParam& p) {
                        // This one element sets seven members. byCounterDigits is not among them:
                        // the earlier record's counter flag is true, and the 6 from CounterDigits
                        // is still expected.
                        e.bDatePresent = p.bDatePresent;
                        e.bTimePresent = p.bTimePresent;
                        e.bCounterPresent = p.bCounterPresent;
                        e.strDateSeparator = p.strDateSeparator;
                        e.strTimeSeparator = p.strTimeSeparator;
                        e.byDateTimeMode = p.byDateTimeMode;
                        e.strImprintText = p.strImprintText;
                    }},
        MissingCase{"PrinterMode", kPrinterMode,
                    [](ImprinterParam& e, const ImprinterParam& p) { e.byPrinterMode = p.byPrinterMode; }},
        MissingCase{"TopOffset", kTopOffset,
                    [](ImprinterParam& e, const ImprinterParam& p) { e.fTopOffset = p.fTopOffset; }},
        MissingCase{"CounterStart", kCounterStart,
                    [](ImprinterParam& e, const ImprinterParam& p) { e.llCounterStart = p.llCounterStart; }},
        MissingCase{"Pages", kPages, [](ImprinterParam& e, const ImprinterParam& p) { e.bSinglePage = p.bSinglePage; }},
        MissingCase{"Cleaning", kCleaning,
                    [](ImprinterParam& e, const ImprinterParam& p) { e.bCleaning = p.bCleaning; }},
        MissingCase{"FontRotations", kFontRotations,
                    [](ImprinterParam& e, const ImprinterParam& p) { e.lFontRotation = p.lFontRotation; }},
        MissingCase{"FontType", kFontType,
                    [](ImprinterParam& e, const ImprinterParam& p) { e.byFontType = p.byFontType; }},
        MissingCase{"FontStyle", kFontStyle,
                    [](ImprinterParam& e, const ImprinterParam& p) { e.bFixedFont = p.bFixedFont; }},
        // With the counter escape and no value the counter has one digit.
        MissingCase{"CounterDigits", kCounterDigits,
                    [](ImprinterParam& e, const ImprinterParam&) { e.byCounterDigits = 1; }}),
    [](const testing::TestParamInfo<MissingCase>& info) { return std::string(info.param.name); });

struct BoundCase {
    const char* name;
    std::u16string path;
    std::u16string text;
    std::function<void(const ImprinterParam&)> check;
};

void PrintTo(const BoundCase& c, std::ostream* os) { *os << c.name; }

class ValueBounds : public ImprinterConversion, public testing::WithParamInterface<BoundCase> {};

TEST_P(ValueBounds, AreHeldToTheirMembers)
{
    const BoundCase& c = GetParam();
    // The rest of the document stays full; its text ends in the counter escape, without which the
    // CounterDigits cases would give 0 whatever their value.
    ASSERT_TRUE(Convert(ImprinterDocument::FullItem().Set(c.path, c.text)));
    c.check(m_param);
}

// A case whose check is that one member holds one value.
#define BOUND(NAME, PATH, TEXT, MEMBER, VALUE)                                        \
    BoundCase                                                                         \
    {                                                                                 \
        NAME, PATH, TEXT, [](const ImprinterParam& p) { EXPECT_EQ(p.MEMBER, VALUE); } \
    }

// Numbers are held to the range of their member rather than wrapped: 300 gives 255, not 300 - 256
// = 44, and -4 gives 0. 1e300 fits a double but not a float, so it becomes FLT_MAX. A comma ends
// the number, so 1,5 gives 1, and a text without a number gives 0. Pages is compared as a number,
// so 01 counts as 1, while Cleaning and FontStyle are compared as exact text. CounterDigits 0
// stays 0, unlike the missing element, which gives 1.
INSTANTIATE_TEST_SUITE_P(
    Values, ValueBounds,
    testing::Values(BOUND("PrinterModeAboveAByte", kPrinterMode, u"300", byPrinterMode, 255),
                    BOUND("PrinterModeNegative", kPrinterMode, u"-4", byPrinterMode, 0),
                    BOUND("PrinterModeNotANumber", kPrinterMode, u"Auto", byPrinterMode, 0),
                    BOUND("FontTypeAboveAByte", kFontType, u"256", byFontType, 255),
                    BOUND("CounterDigitsAboveAByte", kCounterDigits, u"1000", byCounterDigits, 255),
                    BOUND("CounterDigitsZero", kCounterDigits, u"0", byCounterDigits, 0),
                    BOUND("CounterStartPast32Bits", kCounterStart, u"9876543210", llCounterStart, 9876543210LL),
                    BOUND("CounterStartNegative", kCounterStart, u" -42", llCounterStart, -42),
                    BOUND("CounterStartLargest", kCounterStart, u"9223372036854775807", llCounterStart, INT64_MAX),
                    BOUND("CounterStartPast64Bits", kCounterStart, u"99999999999999999999", llCounterStart, INT64_MAX),
                    BOUND("CounterStartSmallest", kCounterStart, u"-9223372036854775808", llCounterStart, INT64_MIN),
                    BOUND("CounterStartBelow64Bits", kCounterStart, u"-99999999999999999999", llCounterStart,
                          INT64_MIN),
                    BOUND("TopOffsetFraction", kTopOffset, u"0.25", fTopOffset, 0.25f),
                    BOUND("TopOffsetPastAFloat", kTopOffset, u"1e300", fTopOffset, FLT_MAX),
                    BOUND("TopOffsetBelowAFloat", kTopOffset, u"-1e300", fTopOffset, -FLT_MAX),
                    BOUND("TopOffsetCommaIsNoDecimalMark", kTopOffset, u"1,5", fTopOffset, 1.0f),
                    BOUND("FontRotationAsGiven", kFontRotations, u"180", lFontRotation, 180),
                    BOUND("PagesOne", kPages, u"01", bSinglePage, true),
                    BOUND("PagesTwo", kPages, u"2", bSinglePage, false),
                    BOUND("CleaningComparedExactly", kCleaning, u"on", bCleaning, false),
                    BOUND("CleaningOff", kCleaning, u"Off", bCleaning, false),
                    BOUND("FontStyleComparedExactly", kFontStyle, u"fixed", bFixedFont, false),
                    BOUND("FontStyleProportional", kFontStyle, u"Proportional", bFixedFont, false)),
    [](const testing::TestParamInfo<BoundCase>& info) { return std::string(info.param.name); });

#undef BOUND

}  // namespace
