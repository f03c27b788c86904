// What a call leaves behind: the documents and the NVRAM copy's timeouts
// change together on success and not at all on failure.
#include <functional>

#include "tests/settings_validation/validation_fixture.h"

namespace validationtest {
namespace {

// Both paths go through Range, the shape of the supported document, so the tests that edit them
// build their client with ClientFromSupported.
constexpr char16_t kSleep[] = u"//HardwareSettings/SleepTimeout/Range/Value";
constexpr char16_t kOff[] = u"//HardwareSettings/OffTimeout/Range/Value";

// Removes the marks one at a time: an element stripped of its OverScan no longer matches the path,
// so the search moves on by itself and ends when none is left. It works on a parsed copy and
// returns the text written out again.
std::u16string WithoutOverScanMarks(const std::u16string& xml)
{
    MSXML6StoreBSTR store;
    std::u16string text;
    // EXPECT and not ASSERT, because the ASSERT macros return without a value and this function
    // has one to return.
    EXPECT_TRUE(store.ParseXML(xml.c_str()));
    while (store.SetContext(u"//Frame/*[@OverScan]")) EXPECT_TRUE(store.RemoveAttribute(u"OverScan"));
    EXPECT_TRUE(ReadDocumentXml(store, text));
    return text;
}

// Sending back the current settings as they are changes nothing but the
// overscan marks "Off" that every frame child gains.
TEST_F(ValidationTest, TheCurrentSettingsSentBackAreAcceptedUnchanged)
{
    const SettingsState before = State();
    ASSERT_EQ(m_settings.SetCurrent(before.current.c_str()), LLD_ERR_OK);
    SettingsState after = State();
    // Eight marks are the four children Top, Left, Length and Width of two frames.
    EXPECT_EQ(CountMatches(m_settings.Supported(), u"//Frame/*[@OverScan=\"Off\"]"), 8);
    // Only the later state is stripped. The comparison with the untouched earlier one therefore
    // also needs the starting documents to carry no marks.
    after.supported = WithoutOverScanMarks(after.supported);
    after.current = WithoutOverScanMarks(after.current);
    EXPECT_TRUE(after == before);
    // rfind with position 0 can match only at the start of the line, so this rejects error lines
    // that begin with SetCurrent and lets others pass.
    for (const auto& line : m_log.Lines(LOG_ERROR)) EXPECT_NE(line.rfind(u"SetCurrent", 0), 0u);
}

// The raise is not reported: the client asks for off at 5 with sleep at 15 and gets 15 for both,
// yet the result is LLD_ERR_OK and not the adjusted code. The supported document and the NVRAM
// copy must agree on the value.
TEST_F(ValidationTest, AnOffTimeoutBeforeTheSleepTimeoutIsRaisedToIt)
{
    MSXML6StoreBSTR& client = ClientFromSupported();
    ASSERT_TRUE(SetText(client, kSleep, u"15"));
    ASSERT_TRUE(SetText(client, kOff, u"5"));
    EXPECT_EQ(SendClient(), LLD_ERR_OK);
    EXPECT_EQ(SupportedText(kOff), u"15");
    EXPECT_EQ(m_settings.NVRAMData().Get(NVRAMField::PowerOffTime), 15);
    EXPECT_EQ(m_settings.NVRAMData().Get(NVRAMField::PowerSavingTime), 15);

    // Off (0) stays off; a new sleep time reaches the NVRAM copy.
    ASSERT_TRUE(SetText(client, kSleep, u"30"));
    // 0 is below the sleep time of 30 as well, but it means never off, so the raise must leave it
    // alone.
    ASSERT_TRUE(SetText(client, kOff, u"0"));
    EXPECT_EQ(SendClient(), LLD_ERR_OK);
    EXPECT_EQ(m_settings.NVRAMData().Get(NVRAMField::PowerOffTime), 0);
    EXPECT_EQ(m_settings.NVRAMData().Get(NVRAMField::PowerSavingTime), 30);
}

// Text too large for a number type must count as a very large or very small value, not as
// unreadable input. Twenty nines exceed 64 bits, and 309 nines or 1e400 exceed a double; all end
// at the upper bound 120. The same 309 nines with a minus sign end at 1, as does 0, which lies
// just below the range.
TEST_F(ValidationTest, AnOutOfRangeSleepTimeoutIsAdjustedToTheNearerBoundHoweverLongItsText)
{
    struct Case {
        std::u16string text;
        const char16_t* adjusted;
    };
    // The negative text is joined by append: a literal + temporary string
    // draws a false -Wstringop-overflow from g++ 12 at -O3.
    const Case cases[] = {
        {u"99999999999999999999", u"120"},
        {std::u16string(309, u'9'), u"120"},
        {std::u16string(400, u'9'), u"120"},
        {u"1e400", u"120"},
        {std::u16string(u"-").append(309, u'9'), u"1"},
        {u"0", u"1"},
    };
    for (const Case& c : cases) {
        MSXML6StoreBSTR& client = ClientFromSupported();
        ASSERT_TRUE(SetText(client, kSleep, c.text.c_str()));
        // The message gives the length of the text, which tells the cases apart without printing
        // hundreds of digits.
        EXPECT_EQ(SendClient(), LLD_ERR_VALUE_ADJUSTED) << c.text.size();
        EXPECT_EQ(SupportedText(kSleep), c.adjusted) << c.text.size();
    }
}

// One way for a call to fail, with the code it must return and the error it must log. The code
// tells whose document is at fault: the rows that damage the supported document expect
// LLD_ERR_INTERNAL, those that damage only the client's expect one of the two INVALID codes.
struct FailureCase {
    const char* name;
    DWORD result;
    // Prepares the settings object and the client document (the supported
    // settings with a new resolution, a new sleep time and a longer frame,
    // so that a call that failed late would show).
    std::function<void(J82Settings&, MSXML6StoreBSTR&)> prepare;
    std::u16string logged;
    // When set, this text is sent as it stands and the client document is not used.
    const char16_t* clientText = nullptr;
};

const FailureCase kFailures[] = {
    {"not_xml", LLD_ERR_INVALID_XML, {}, u"SetCurrent cannot parse strSettings", u"Resolutions: 600"},
    {"matrix_of_eight_items", LLD_ERR_INVALID_VALUE,
     [](J82Settings&, MSXML6StoreBSTR& client) {
         // Eight items where a 3x3 matrix needs nine.
         SetText(client, kColor1Matrix, u"0x400 0x000 0x000 0x000 0x400 0x000 0x000 0x000");
     },
     u"SetCurrent failed to parse 3x3 Matrix - /Scanner/DocumentSources/List/Item[@ID=\"ADF\"]/ImageSources/List/"
     u"Item[@ID=\"Front1\"]/Streams/List/Item[@ID=\"Color1\"]/ImageQuality/Matrix/TwelveBitMatrix"},
    {"gamma_table_too_short", LLD_ERR_INVALID_VALUE,
     [](J82Settings&, MSXML6StoreBSTR& client) {
         // Two items where a table needs 256.
         SetText(client, kColor1Stream + u"/ImageQuality/Gamma/EightBit/Green", u"0x00 0x01");
     },
     u"SetCurrent failed to parse Green Gamma table - /Scanner/DocumentSources/List/Item[@ID=\"ADF\"]/ImageSources/"
     u"List/Item[@ID=\"Front1\"]/Streams/List/Item[@ID=\"Color1\"]/ImageQuality/Gamma/EightBit"},
    {"enum_without_values", LLD_ERR_INVALID_XML,
     [](J82Settings&, MSXML6StoreBSTR& client) {
         while (client.SetContext((kColor1Stream + u"/ImageQuality/Mirror/Enum/Value").c_str())) client.DeleteNode();
     },
     u"SetCurrent failed because of bad Enum (no items)- /Scanner/DocumentSources/List/Item[@ID=\"ADF\"]/"
     u"ImageSources/List/Item[@ID=\"Front1\"]/Streams/List/Item[@ID=\"Color1\"]/ImageQuality/Mirror/Enum"},
    {"set_item_without_id", LLD_ERR_INVALID_XML,
     [](J82Settings&, MSXML6StoreBSTR& client) {
         // The item is marked as set while its ID can still find it. Once the ID is removed, this
         // path matches nothing, so that step has to come last.
         SetAttributeOf(client, u"//Item[@ID=\"Gray1\"]", u"IsSet", u"true");
         client.SetContext(u"//Item[@ID=\"Gray1\"]");
         client.RemoveAttribute(u"ID");
     },
     u"SetCurrent failed because of bad List (no ID)- /Scanner/DocumentSources/List/Item[@ID=\"ADF\"]/ImageSources/"
     u"List/Item[@ID=\"Front1\"]/Streams/List/Item"},
    {"range_without_value", LLD_ERR_INVALID_XML,
     [](J82Settings&, MSXML6StoreBSTR& client) { DeleteFirst(client, kColor1Brightness); },
     u"SetCurrent failed because of bad Range (no value)- /Scanner/DocumentSources/List/Item[@ID=\"ADF\"]/"
     u"ImageSources/List/Item[@ID=\"Front1\"]/Streams/List/Item[@ID=\"Color1\"]/ImageQuality/"
     u"Brightness[@DependsOnValue=\"Main\"]/Range/Value"},
    {"supported_range_without_step", LLD_ERR_INTERNAL,
     [](J82Settings& settings, MSXML6StoreBSTR&) {
         // SetContext selects the node that RemoveAttribute then works on. The client document
         // stays intact here, so the fault lies in the supported settings alone.
         settings.Supported().SetContext(kColor1Brightness.c_str());
         settings.Supported().RemoveAttribute(u"Step");
     },
     u"SetCurrent failed because of bad Supported settings XML(Step) - /Scanner/DocumentSources/List/"
     u"Item[@ID=\"ADF\"]/ImageSources/List/Item[@ID=\"Front1\"]/Streams/List/Item[@ID=\"Color1\"]/ImageQuality/"
     u"Brightness[@DependsOnValue=\"Main\"]/Range/Value"},
    {"supported_frame_without_limits", LLD_ERR_INTERNAL,
     [](J82Settings& settings, MSXML6StoreBSTR&) { DeleteFirst(settings.Supported(), u"//Item[@ID=\"ADF\"]/Limits"); },
     u"SetCurrent failed because of bad Supported settings XML - /Scanner/DocumentSources/List/Item[@ID=\"ADF\"]/"
     u"ImageSources/List/Item[@ID=\"Front1\"]/Streams/List/Item[@ID=\"Color1\"]/Frame"},
    // The checks pass; the timeouts are read last, from the supported
    // document when the client leaves one out.
    {"timeout_without_a_value", LLD_ERR_INTERNAL,
     [](J82Settings& settings, MSXML6StoreBSTR& client) {
         // Both edits are needed: a timeout in the client document would be used, and a value in
         // the supported one would stand in for the missing one.
         SetText(settings.Supported(), kOff, u"");
         DeleteFirst(client, u"//HardwareSettings/OffTimeout");
     },
     u"SetCurrent failed because cannot find Timeout value in Supported settings", nullptr},
    // The new settings cannot be converted: no stream of the front is set
    // and none is set by default.
    {"new_settings_not_convertible", LLD_ERR_INTERNAL,
     [](J82Settings& settings, MSXML6StoreBSTR& client) {
         // With its default mark in place, Color1 would be chosen for a client that sets no
         // stream, and the call would succeed.
         settings.Supported().SetContext(u"//Item[@ID=\"Color1\"]");
         settings.Supported().RemoveAttribute(u"IsSetByDefault");
         client.SetContext(u"//Item[@ID=\"Color1\"]");
         client.RemoveAttribute(u"IsSet");
     },
     u"SetCurrent failed because UpdateCurrent() failed"},
};

class Failures : public ValidationTest, public testing::WithParamInterface<FailureCase> {};

// Each row starts from the same valid changes (resolution 600, sleep 45, length 14000) and then
// adds its one fault, so a call that stored some of them before failing would differ from the
// state taken beforehand.
TEST_P(Failures, LeaveEverythingAsItWas)
{
    const FailureCase& c = GetParam();
    MSXML6StoreBSTR& client = ClientFromSupported();
    ASSERT_TRUE(SetCurrentValue(client, kColor1Stream + u"/Resolutions", u"600"));
    ASSERT_TRUE(SetText(client, kSleep, u"45"));
    ASSERT_TRUE(SetText(client, kColor1Frame + u"/Length", u"14000"));
    // Checked first because calling an empty std::function throws; the not_xml row has none.
    if (c.prepare) c.prepare(m_settings, client);
    // Taken after the preparation, which may itself have changed the supported document; taken
    // earlier, it would blame those edits on the call.
    const SettingsState before = State();

    DWORD result = 0;
    if (c.clientText != nullptr) {
        result = m_settings.SetCurrent(c.clientText);
    } else {
        result = SendClient();
    }
    EXPECT_EQ(result, c.result);
    EXPECT_TRUE(m_log.HasError(c.logged));
    EXPECT_TRUE(State() == before);
}

INSTANTIATE_TEST_SUITE_P(Cases, Failures, testing::ValuesIn(kFailures),
                         [](const auto& info) { return std::string(info.param.name); });

// Before the scanner's data is there, nothing can be set.
TEST(SetCurrentBeforeInit, FailsWithoutASupportedDocument)
{
    // Init is not called on this object, so it has no supported document to check against. Even
    // well-formed XML must be refused, and the refused call must not leave current settings
    // behind.
    J82Settings settings;
    EXPECT_EQ(settings.SetCurrent(u"<Scanner/>"), LLD_ERR_INTERNAL);
    EXPECT_EQ(settings.GetCurrent(), nullptr);
}

}  // namespace
}  // namespace validationtest
