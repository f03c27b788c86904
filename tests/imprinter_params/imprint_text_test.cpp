/*
 * Converts text-only documents and checks how the escape string is split up: a date escape at the
 * very start, a time escape after it or in its place, a counter escape at the very end, and what
 * lies between as the imprint text. Single tests cover whole examples, ImprintEscapes tries
 * escapes in and out of their places, and DateTimeMode checks the mode number derived from which
 * of date and time are present and whether they have separators.
 */
#include "tests/imprinter_params/imprinter_fixture.h"

namespace {

using imprintertest::ImprinterDocument;

class ImprintText : public imprintertest::ImprinterConversion {};

// The user name is the fixture's default, operator. The mode is 5 because date and time are both
// present with a separator.
TEST_F(ImprintText, DateAndTimeWithSeparatorsThenTextWithUserThenCounter)
{
    ASSERT_TRUE(Convert(ImprinterDocument::TextOnly(u"{#d/}{#t:}Batch {User}{#0b}")));
    EXPECT_TRUE(m_param.bDatePresent);
    EXPECT_EQ(m_param.strDateSeparator, u"/");
    EXPECT_TRUE(m_param.bTimePresent);
    EXPECT_EQ(m_param.strTimeSeparator, u":");
    EXPECT_TRUE(m_param.bCounterPresent);
    EXPECT_EQ(m_param.byDateTimeMode, 5);
    EXPECT_EQ(m_param.strImprintText, u"Batch operator");
}

TEST_F(ImprintText, DateWithoutSeparatorIsModeZero)
{
    ASSERT_TRUE(Convert(ImprinterDocument::TextOnly(u"{#d}Page")));
    EXPECT_TRUE(m_param.bDatePresent);
    EXPECT_EQ(m_param.strDateSeparator, u"");
    EXPECT_FALSE(m_param.bTimePresent);
    EXPECT_FALSE(m_param.bCounterPresent);
    // The same 0 results when there is neither date nor time, so only bDatePresent tells the two
    // apart.
    EXPECT_EQ(m_param.byDateTimeMode, 0);
    EXPECT_EQ(m_param.strImprintText, u"Page");
}

TEST_F(ImprintText, FileNameIsRemoved)
{
    ASSERT_TRUE(Convert(ImprinterDocument::TextOnly(u"Scan {FN}")));
    // No file name was put into the record, so {FN} becomes nothing; the space before it is kept.
    EXPECT_EQ(m_param.strImprintText, u"Scan ");
    EXPECT_FALSE(m_param.bDatePresent || m_param.bTimePresent || m_param.bCounterPresent);
}

struct EscapeCase {
    // Also the suffix of the test's name, so it must be unique in the table and hold only letters,
    // digits and underscores.
    const char* name;
    std::u16string text;
    bool date;
    std::u16string dateSeparator;
    bool time;
    std::u16string timeSeparator;
    bool counter;
    std::u16string imprintText;
};

void PrintTo(const EscapeCase& c, std::ostream* os) { *os << c.name; }

class ImprintEscapes : public imprintertest::ImprinterConversion, public testing::WithParamInterface<EscapeCase> {};

TEST_P(ImprintEscapes, AreReadOnlyInTheirPlace)
{
    const EscapeCase& c = GetParam();
    // A previous text with every escape: each member must be set again.
    ASSERT_TRUE(Convert(ImprinterDocument::TextOnly(u"{#d-}{#t.}Old{#0b}")));
    // The record is the same one, so an absent escape passes only if its flag goes back to false
    // and its separator to empty.
    ASSERT_TRUE(Convert(ImprinterDocument::TextOnly(c.text)));
    EXPECT_EQ(m_param.bDatePresent, c.date);
    EXPECT_EQ(m_param.strDateSeparator, c.dateSeparator);
    EXPECT_EQ(m_param.bTimePresent, c.time);
    EXPECT_EQ(m_param.strTimeSeparator, c.timeSeparator);
    EXPECT_EQ(m_param.bCounterPresent, c.counter);
    EXPECT_EQ(m_param.strImprintText, c.imprintText);
}

// The closing brace is tried before a separator: in {#d}} the first brace ends the date without a
// separator and the second is text. An escape that is not accepted stays in the text whole, while
// those accepted before it still count: {#d/}{#t: gives a date with separator / and the text {#t:.
INSTANTIATE_TEST_SUITE_P(
    Texts, ImprintEscapes,
    testing::Values(EscapeCase{"PlainText", u"Invoice", false, u"", false, u"", false, u"Invoice"},
                    EscapeCase{"Empty", u"", false, u"", false, u"", false, u""},
                    EscapeCase{"EscapesOnly", u"{#d-}{#t.}{#0b}", true, u"-", true, u".", true, u""},
                    EscapeCase{"CounterOnly", u"{#0b}", false, u"", false, u"", true, u""},
                    EscapeCase{"DateThenCounter", u"{#d}{#0b}", true, u"", false, u"", true, u""},
                    EscapeCase{"TimeWithoutDate", u"{#t:}Lot 7", false, u"", true, u":", false, u"Lot 7"},
                    // Escapes out of their place are text.
                    EscapeCase{"DateInsideText", u"Page {#d/}", false, u"", false, u"", false, u"Page {#d/}"},
                    EscapeCase{"TimeInsideText", u"Batch {#t:} end", false, u"", false, u"", false, u"Batch {#t:} end"},
                    EscapeCase{"DateAfterTime", u"{#t:}{#d/}x", false, u"", true, u":", false, u"{#d/}x"},
                    EscapeCase{"CounterAtStart", u"{#0b} Page", false, u"", false, u"", false, u"{#0b} Page"},
                    EscapeCase{"CounterInsideText", u"A{#0b}B", false, u"", false, u"", false, u"A{#0b}B"},
                    // "{#d" later in the text does not make the fourth character a brace test.
                    EscapeCase{"BraceAtFourthWithDateLater", u"abc}{#d", false, u"", false, u"", false, u"abc}{#d"},
                    EscapeCase{"UpperCaseEscape", u"{#D}x", false, u"", false, u"", false, u"{#D}x"},
                    // The closing brace must follow at once or after one separator.
                    EscapeCase{"TwoCharacterSeparator", u"{#d//}x", false, u"", false, u"", false, u"{#d//}x"},
                    EscapeCase{"BraceRightAfterEmptyDate", u"{#d}}", true, u"", false, u"", false, u"}"},
                    // Texts that end inside an escape.
                    EscapeCase{"DateEscapeAlone", u"{#d", false, u"", false, u"", false, u"{#d"},
                    EscapeCase{"DateEscapeWithSeparatorOnly", u"{#d/", false, u"", false, u"", false, u"{#d/"},
                    EscapeCase{"TimeEscapeOpenAfterDate", u"{#d}{#t", true, u"", false, u"", false, u"{#t"},
                    EscapeCase{"TimeEscapeWithSeparatorOnly", u"{#d/}{#t:", true, u"/", false, u"", false, u"{#t:"},
                    EscapeCase{"CounterEscapeCut", u"Total{#0b", false, u"", false, u"", false, u"Total{#0b"}),
    [](const testing::TestParamInfo<EscapeCase>& info) { return std::string(info.param.name); });

struct ModeCase {
    const char* name;
    std::u16string text;
    // Date alone counts 0, time alone 1 and both 2; a separator on either adds 3, so {#d}{#t:}
    // gives 2 + 3 = 5. With neither date nor time it is 0.
    int mode;
};

void PrintTo(const ModeCase& c, std::ostream* os) { *os << c.name; }

class DateTimeMode : public imprintertest::ImprinterConversion, public testing::WithParamInterface<ModeCase> {};

TEST_P(DateTimeMode, FollowsPresenceAndSeparators)
{
    ASSERT_TRUE(Convert(ImprinterDocument::TextOnly(GetParam().text)));
    EXPECT_EQ(m_param.byDateTimeMode, GetParam().mode);
    // Every text in the table has x as its only plain character, so this also shows that the
    // escapes were taken out.
    EXPECT_EQ(m_param.strImprintText, u"x");
}

INSTANTIATE_TEST_SUITE_P(
    Escapes, DateTimeMode,
    testing::Values(ModeCase{"DateWithSeparator", u"{#d/}x", 3}, ModeCase{"DateWithoutSeparator", u"{#d}x", 0},
                    ModeCase{"TimeWithSeparator", u"{#t:}x", 4}, ModeCase{"TimeWithoutSeparator", u"{#t}x", 1},
                    ModeCase{"BothSeparators", u"{#d/}{#t:}x", 5}, ModeCase{"DateSeparatorOnly", u"{#d/}{#t}x", 5},
                    ModeCase{"TimeSeparatorOnly", u"{#d}{#t:}x", 5}, ModeCase{"NeitherSeparator", u"{#d}{#t}x", 2},
                    ModeCase{"NoDateNoTime", u"x{#0b}", 0}),
    [](const testing::TestParamInfo<ModeCase>& info) { return std::string(info.param.name); });

}  // namespace
