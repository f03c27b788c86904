// What the client writes itself: its own gamma tables and colour matrix,
// which reach the parameter sets, the stream request options, copied as
// they come, and the tray's eject direction, which cannot be the back.
#include <string>

#include "tests/settings_validation/validation_fixture.h"

namespace validationtest {
namespace {

// 256 items "0x%02X" of value(i), sixteen to a line as the documents write
// them (or with blanks alone between them).
template <class Value>
std::u16string GammaTableText(Value value, const std::u16string& lineBreak = u"\r\n")
{
    static constexpr char16_t kHex[] = u"0123456789ABCDEF";
    std::u16string text;
    for (int i = 0; i < 256; ++i) {
        if (i > 0) text += i % 16 == 0 ? lineBreak : u" ";
        const unsigned v = static_cast<unsigned>(value(i)) & 0xFF;
        text += u"0x";
        text += kHex[v >> 4];
        text += kHex[v & 0xF];
    }
    return text;
}

// Entry i of a table of the parameter set (two-byte entries carry the value
// in their second byte).
int Entry(const BYTE* table, DWORD size, int i) { return size == 512 ? table[2 * i + 1] : table[i]; }

// The client's values lie within the stream's white level (235), so the
// neutral tone curve leaves them as they are.
TEST_F(ValidationTest, AClientsOwnGammaTablesAndMatrixReachTheParameterSet)
{
    const std::u16string red = GammaTableText([](int i) { return i / 2; });
    const std::u16string green = GammaTableText([](int i) { return 200 - i * 200 / 255; });
    const std::u16string matrix = u"0x3F0 0x008 0x008 0x010 0x3E0 0x010 0x000 0x001 0x3FF";
    const std::u16string gamma = kColor1Stream + u"/ImageQuality/Gamma/EightBit";
    MSXML6StoreBSTR& client = ClientFromCurrent();
    ASSERT_TRUE(SetText(client, gamma + u"/Red", red));
    ASSERT_TRUE(SetText(client, gamma + u"/Green", green));
    ASSERT_TRUE(SetText(client, kColor1Matrix, matrix));

    EXPECT_EQ(SendClient(), LLD_ERR_OK);
    EXPECT_EQ(SupportedText(gamma + u"/Red"), red);
    EXPECT_EQ(SupportedText(gamma + u"/Green"), green);
    EXPECT_EQ(CurrentText(kColor1Matrix), matrix);

    const GammaTableView tables = m_settings.GetGammaTable();
    for (int i = 0; i < 256; ++i) {
        ASSERT_EQ(Entry(tables.red, tables.size, i), i / 2) << i;
        ASSERT_EQ(Entry(tables.green, tables.size, i), 200 - i * 200 / 255) << i;
        // Blue kept its identity table.
        ASSERT_EQ(Entry(tables.blue, tables.size, i), i <= 235 ? i : 255) << i;
    }
    const ColourMatrix expected = {0x3F0, 0x008, 0x008, 0x010, 0x3E0, 0x010, 0x000, 0x001, 0x3FF};
    EXPECT_EQ(m_settings.GetMartix(), expected);

    // A Gray table for a stream without one is written into it.
    const std::u16string gray = GammaTableText([](int i) { return 255 - i; }, u" ");
    ASSERT_TRUE(AppendXml(client, gamma, u"<Gray>" + gray + u"</Gray>"));
    EXPECT_EQ(SendClient(), LLD_ERR_OK);
    EXPECT_EQ(SupportedText(gamma + u"/Gray"), gray);
}

// The option element of a stream is replaced by the client's, whatever it
// holds, and moves to the end of its parent; one the supported document
// lacks is passed over.
TEST_F(ValidationTest, AStreamRequestOptionIsTheClientsCopy)
{
    const std::u16string option = kColor1Stream + u"/NorviaStreamRequestOption";
    MSXML6StoreBSTR& supported = m_settings.Supported();
    // The supported option, with an element behind it.
    ASSERT_TRUE(AppendXml(supported, kColor1Stream, u"<NorviaStreamRequestOption>Old</NorviaStreamRequestOption>"));
    ASSERT_TRUE(AppendXml(supported, kColor1Stream, u"<Last/>"));
    ASSERT_TRUE(m_settings.UpdateCurrent());

    MSXML6StoreBSTR& client = ClientFromSupported();
    ASSERT_TRUE(DeleteFirst(client, option));
    ASSERT_TRUE(AppendXml(client, kColor1Stream,
                          u"<NorviaStreamRequestOption Kind=\"Batch\"><Any Depth=\"1\"><Deeper>text</Deeper></Any>"
                          u"<Any/></NorviaStreamRequestOption>"));
    // One under a stream of the back, where the supported document has none.
    const std::u16string backStream = u"//Item[@Name=\"Stream\"][@ID=\"Color2\"]";
    ASSERT_TRUE(AppendXml(client, backStream, u"<NorviaStreamRequestOption>Elsewhere</NorviaStreamRequestOption>"));

    EXPECT_EQ(SendClient(), LLD_ERR_OK);
    EXPECT_EQ(CountMatches(supported, u"//NorviaStreamRequestOption"), 1);
    EXPECT_EQ(SupportedText(option + u"/@Kind"), u"Batch");
    EXPECT_EQ(SupportedText(option + u"/Any[@Depth=\"1\"]/Deeper"), u"text");
    EXPECT_EQ(CountMatches(supported, (option + u"/Any").c_str()), 2);
    EXPECT_EQ(CountMatches(supported, (kColor1Stream + u"/*[last()][self::NorviaStreamRequestOption]").c_str()), 1);
    bool skipped = false;
    for (const auto& line : m_log.Lines(LOG_INFO)) {
        skipped = skipped || (line.rfind(u"SetCurrent skipping ", 0) == 0 &&
                              line.find(u"NorviaStreamRequestOption") != std::u16string::npos);
    }
    EXPECT_TRUE(skipped);
}

// A second sheet feeder, the tray, beside the ADF (a copy of it) with its
// eject direction; the supported document of this model has only the ADF.
class TrayValidation : public ValidationTest {
protected:
    void SetUp() override
    {
        ValidationTest::SetUp();
        MSXML6StoreBSTR& supported = m_settings.Supported();
        std::u16string adf;
        {
            SavedStorePosition position(supported);
            ASSERT_TRUE(supported.SetContext(kADFSource));
            BSTR text = nullptr;
            ASSERT_TRUE(supported.GetContextXML(text));
            adf = TakeText(text);
        }
        const std::u16string opening =
            u"ID=\"ADF\" Type=\"ADF\" IsSet=\"true\" IsSetByDefault=\"true\" Priority=\"1\">";
        const size_t at = adf.find(opening);
        ASSERT_NE(at, std::u16string::npos);
        adf.replace(at, opening.size(),
                    u"ID=\"Tray\" Type=\"Feeder\" Priority=\"2\"><EjectDirection><Enum><Value IsCurrent=\"true\" "
                    u"IsDefault=\"true\">Back</Value><Value>Front</Value></Enum></EjectDirection>");
        ASSERT_TRUE(AppendXml(supported, u"//DocumentSources/List", adf));
        ASSERT_TRUE(m_settings.UpdateCurrent());
    }
    static constexpr char16_t kTray[] = u"//Item[@Name=\"DocumentSource\"][@ID=\"Tray\"]";
};

// With the ADF and the tray both set, the tray's eject direction "Back"
// becomes "Front"; with the tray alone set, or with "Front" asked, nothing
// changes.
TEST_F(TrayValidation, TheTrayEjectsToTheFrontWhenBothFeedersAreSet)
{
    struct Case {
        const char* what;
        bool adfSet;
        const char16_t* asked;
        const char16_t* current;
        DWORD result;
    } cases[] = {
        {"both set, back asked", true, u"Back", u"Front", LLD_ERR_VALUE_ADJUSTED},
        {"both set, front asked", true, u"Front", u"Front", LLD_ERR_OK},
        {"tray alone, back asked", false, u"Back", u"Back", LLD_ERR_OK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MSXML6StoreBSTR& client = ClientFromSupported();
        ASSERT_TRUE(SetAttributeOf(client, kTray, u"IsSet", u"true"));
        if (!c.adfSet) {
            ASSERT_TRUE(SetAttributeOf(client, kADFSource, u"IsSet", u"false"));
        }
        ASSERT_TRUE(SetCurrentValue(client, std::u16string(kTray) + u"/EjectDirection", c.asked));
        EXPECT_EQ(SendClient(), c.result);
        const std::u16string direction = std::u16string(kTray) + u"/EjectDirection/Enum/Value";
        EXPECT_EQ(CountMatches(m_settings.Supported(), (direction + u"[@IsCurrent=\"true\"]").c_str()), 1);
        EXPECT_EQ(SupportedText(direction + u"[@IsCurrent=\"true\"]"), c.current);
    }
}

}  // namespace
}  // namespace validationtest
