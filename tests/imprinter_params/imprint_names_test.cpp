/*
 * Checks how the names of the user, the machine and the file get into the imprint text. Each table
 * row puts its names into the fixture's FixedNames and its file name into the record, converts a
 * text-only document and compares both the text and how often each name was asked for. The names
 * must be in place before Convert, which reads them as it runs.
 */
#include "tests/imprinter_params/imprinter_fixture.h"

namespace {

using imprintertest::ImprinterDocument;

struct NameCase {
    const char* name;
    std::u16string text;
    std::u16string user;
    // With nullopt ComputerName returns false: the escape then stays in the text, though the one
    // read still counts.
    std::optional<std::u16string> computer;
    std::string fileName;
    std::u16string imprintText;
    // Expected number of calls: 0 when the escape is absent, 1 even when it occurs twice.
    int userReads;
    int computerReads;
};

void PrintTo(const NameCase& c, std::ostream* os) { *os << c.name; }

class ImprintNames : public imprintertest::ImprinterConversion, public testing::WithParamInterface<NameCase> {};

TEST_P(ImprintNames, AreFilledIn)
{
    const NameCase& c = GetParam();
    m_names.user = c.user;
    m_names.computer = c.computer;
    m_param.strFileName = c.fileName;
    ASSERT_TRUE(Convert(ImprinterDocument::TextOnly(c.text)));
    EXPECT_EQ(m_param.strImprintText, c.imprintText);
    EXPECT_EQ(m_names.userReads, c.userReads);
    EXPECT_EQ(m_names.computerReads, c.computerReads);
}

// Removing {FN} from {Us{FN}er} leaves {User}, which stays as text with 0 reads, so the user name
// is not looked for once the file name has gone.
INSTANTIATE_TEST_SUITE_P(
    Texts, ImprintNames,
    testing::Values(
        NameCase{"NoNames", u"{#d/}Plain", u"ann", u"PC1", "", u"Plain", 0, 0},
        NameCase{"User", u"By {User}", u"ann", u"PC1", "", u"By ann", 1, 0},
        NameCase{"UserThroughTheCodePage", u"{User}", u"Zo\u00EB \u03A9", u"PC1", "", u"Zo\u00EB ?", 1, 0},
        NameCase{"Machine", u"On {Mach}", u"ann", u"PC1", "", u"On PC1", 0, 1},
        NameCase{"MachineOfFifteenCharacters", u"{Mach}", u"ann", u"ACCOUNTING-WORK", "", u"ACCOUNTING-WORK", 0, 1},
        NameCase{"LongMachineNameIsCut", u"{Mach}", u"ann", u"ACCOUNTING-WORKSTATION", "", u"ACCOUNTING-WORK", 0, 1},
        NameCase{"UnreadableMachineStays", u"On {Mach}", u"ann", std::nullopt, "", u"On {Mach}", 0, 1},
        NameCase{"FileNameWhenGiven", u"{FN}:{User}", u"ann", u"PC1", "scan\xE9.tif", u"scan\u00E9.tif:ann", 1, 0},
        NameCase{"EveryOccurrenceAndEachNameOnce", u"{User}/{Mach}/{User}/{Mach}", u"ann", u"PC1", "",
                 u"ann/PC1/ann/PC1", 1, 1},
        NameCase{"CaseMatters", u"{user}{MACH}{fn}", u"ann", u"PC1", "", u"{user}{MACH}{fn}", 0, 0},
        // Inserted names are not read for escapes again.
        NameCase{"UserNamedLikeAnEscape", u"{User}", u"{Mach}", u"PC1", "", u"{Mach}", 1, 0},
        NameCase{"EscapeMadeByRemovingFileName", u"{Us{FN}er}", u"ann", u"PC1", "", u"{User}", 0, 0},
        NameCase{"NamesBesideTheCounter", u"{#d}{User}{#0b}", u"ann", u"PC1", "", u"ann", 1, 0}),
    [](const testing::TestParamInfo<NameCase>& info) { return std::string(info.param.name); });

}  // namespace
