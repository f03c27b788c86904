// The current settings derived from resource 110: what the pruning keeps,
// the values in force, a stream choice, the path of a setting, the store
// reader over the current settings, and an update that fails.
#include "driver/settings/current_node_path.h"
#include "driver/settings/store_text_reader.h"
#include "tests/settings_object/settings_fixture.h"

namespace settingstest {
namespace {

// Checks how the current settings text is derived from the supported document, at Init and again
// at UpdateCurrent. The tests start from an initialised settings object; those that need other
// choices edit the marks in the supported store and then call UpdateCurrent. The resulting text is
// parsed into a Document and queried by XPath. Such edits reach the current text only through an
// update that succeeds, so a failed one leaves the former text in force.
constexpr char16_t kBrightnessPath[] =
    u"/Scanner/DocumentSources/List/Item[@ID=\"ADF\"]/ImageSources/List/Item[@ID=\"Front1\"]/Streams/List"
    u"/Item[@ID=\"Color1\"]/ImageQuality/Brightness[@DependsOnValue=\"Main\"]/Range/Value";

// The settings object is a member of the derived class, so it is built after the recording log of
// SettingsTest and destroyed before it.
class CurrentSettings : public SettingsTest {
protected:
    // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests may rely on a
    // loaded document.
    void SetUp() override { ASSERT_TRUE(m_settings.InitWith()); }

    // The caller owns the string GetCurrent hands out. The temporary OwnedText frees it at the end
    // of the statement, after Text() has made its own copy.
    std::u16string CurrentText() { return OwnedText(m_settings.GetCurrent()).Text(); }

    TestSettings m_settings;
};

TEST_F(CurrentSettings, KeepOnlyWhatIsCurrentOfResource110)
{
    Document current(CurrentText());
    ASSERT_TRUE(current.parsed);
    EXPECT_EQ(current.Count(u"//Indicators"), 0);
    EXPECT_EQ(current.Count(u"//Buttons"), 0);
    EXPECT_EQ(current.Count(u"//Limits"), 0);

    // The set streams, one per image source.
    EXPECT_EQ(current.Count(u"//Item[@Name=\"Stream\"]"), 2);
    // Together with the total of two above, these single matches show that neither side kept a
    // second stream.
    EXPECT_EQ(current.Count(u"//Item[@ID=\"Front1\"]//Item[@Name=\"Stream\"][@ID=\"Color1\"]"), 1);
    EXPECT_EQ(current.Count(u"//Item[@ID=\"Back1\"]//Item[@Name=\"Stream\"][@ID=\"Color2\"]"), 1);

    // The ultrasonic sensor is the only one, with its current choices.
    EXPECT_EQ(current.Count(u"//Sensors/List/Item"), 1);
    EXPECT_EQ(current.Count(u"//Sensors/List/Item[@ID=\"Ultrasonic\"]"), 1);
    EXPECT_EQ(current.String(u"//Item[@ID=\"Ultrasonic\"]/IsEnabled/Enum/Value"), u"Off");
    EXPECT_EQ(current.String(u"//Item[@ID=\"Ultrasonic\"]/Action/Enum/Value"), u"StopAndContinue");

    // Every Enum is left with its current value alone.
    const int enums = current.Count(u"//Enum");
    // Without an Enum both checks below would pass as 0 equals 0.
    EXPECT_GT(enums, 0);
    // An Enum adds one match when it has exactly one element child and that child is a current
    // Value. Equal numbers therefore rule out an Enum that is empty, has two values or has an
    // unmarked one.
    EXPECT_EQ(current.Count(u"//Enum[count(*) = 1]/Value[@IsCurrent=\"true\"]"), enums);
    // count(*) passes over text and comments, but node() selects them too. They have no
    // attributes, so a leftover one would be counted here.
    EXPECT_EQ(current.Count(u"//Enum/node()[not(@IsCurrent=\"true\")]"), 0);

    // Elements that hold no choice stay as they are.
    EXPECT_EQ(current.String(u"//SupportedLanguages"), u"REFGS");
    EXPECT_EQ(current.String(u"//HardwareSettings/FrictiontionRollerScanCount"), u"0");
    EXPECT_EQ(current.String(u"//DocumentSources//OpticalXResolution"), u"600");
    EXPECT_EQ(current.String(u"//Item[@ID=\"Front1\"]/AutoColor/Enum/Value"), u"Off");
}

TEST_F(CurrentSettings, HoldTheColourStreamsDefaults)
{
    Document current(CurrentText());
    for (const std::u16string stream : {u"Color1", u"Color2"}) {
        SCOPED_TRACE(std::string(stream.begin(), stream.end()));
        const std::u16string item = u"//Item[@Name=\"Stream\"][@ID=\"" + stream + u"\"]";
        EXPECT_EQ(current.String(item + u"/Resolutions/Enum/Value"), u"300");
        EXPECT_EQ(current.String(item + u"/Format/JPEGTransfer/Enum/Value"), u"On");
        EXPECT_EQ(current.String(item + u"/Format/Compressions/Enum/Value"), u"None");
        EXPECT_EQ(current.String(item + u"/Format/CompressionRatio/Range/Value"), u"80");
        EXPECT_EQ(current.String(item + u"/Frame/Top"), u"0");
        EXPECT_EQ(current.String(item + u"/Frame/Left"), u"0");
        EXPECT_EQ(current.String(item + u"/Frame/Width"), u"8500");
        EXPECT_EQ(current.String(item + u"/Frame/Length"), u"11000");
    }
}

TEST_F(CurrentSettings, FollowTheSetStreams)
{
    // The IsSet mark moves from the colour streams to the gray ones. SetContext puts the store on
    // a node, and the attribute calls then act on that node, so each edit needs its own SetContext
    // first.
    MSXML6StoreBSTR& supported = m_settings.Supported();
    for (const char16_t* stream : {u"Color1", u"Color2"}) {
        ASSERT_TRUE(supported.SetContext((u"//Item[@ID=\"" + std::u16string(stream) + u"\"]").c_str()));
        ASSERT_TRUE(supported.RemoveAttribute(u"IsSet"));
    }
    for (const char16_t* stream : {u"Gray1", u"Gray2"}) {
        ASSERT_TRUE(supported.SetContext((u"//Item[@ID=\"" + std::u16string(stream) + u"\"]").c_str()));
        ASSERT_TRUE(supported.SetAttribute(u"IsSet", u"true"));
    }
    ASSERT_TRUE(m_settings.UpdateCurrent());

    Document current(CurrentText());
    // Still two: the gray streams replace the colour ones and do not join them.
    EXPECT_EQ(current.Count(u"//Item[@Name=\"Stream\"]"), 2);
    // ChildNames walks from sibling to sibling, so the comparison covers the document order of the
    // elements as well as their names.
    const std::vector<std::u16string> expected = {u"Pixels",       u"Alignments",       u"Compressions",
                                                  u"JPEGTransfer", u"CompressionRatio", u"LineOrders",
                                                  u"PixelOrders",  u"PixelGenders",     u"BitOrders"};
    for (const char16_t* stream : {u"Gray1", u"Gray2"}) {
        EXPECT_EQ(current.ChildNames(u"//Item[@Name=\"Stream\"][@ID=\"" + std::u16string(stream) + u"\"]/Format"),
                  expected);
    }
}

TEST_F(CurrentSettings, DropAnEnumWithoutCurrentValue)
{
    // Mirror is a choice the scan window does not read, so the conversion
    // does without it.
    MSXML6StoreBSTR& supported = m_settings.Supported();
    // Removing the mark makes this value an ordinary unchosen one, which the pruning drops.
    ASSERT_TRUE(supported.SetContext(u"//Item[@ID=\"Color1\"]/ImageQuality/Mirror/Enum/Value"));
    ASSERT_TRUE(supported.RemoveAttribute(u"IsCurrent"));
    ASSERT_TRUE(m_settings.UpdateCurrent());

    Document current(CurrentText());
    // The Enum lost its only value, and Mirror with it.
    EXPECT_EQ(current.Count(u"//Item[@ID=\"Color1\"]/ImageQuality/Mirror"), 0);
    // The loss stays with the edited choice: the Invert beside it and the Mirror of the other
    // stream keep their values.
    EXPECT_EQ(current.Count(u"//Item[@ID=\"Color1\"]/ImageQuality/Invert/Enum/Value"), 1);
    EXPECT_EQ(current.Count(u"//Item[@ID=\"Color2\"]/ImageQuality/Mirror/Enum/Value"), 1);
}

TEST_F(CurrentSettings, NameTheBrightnessOfTheFrontColourStreamByItsPath)
{
    Document current(CurrentText());
    ASSERT_TRUE(current.store.SetContext(
        u"//Item[@ID=\"Color1\"]/ImageQuality/Brightness[@DependsOnValue=\"Main\"]/Range/Value"));
    // The path tells items apart by their ID and settings by DependsOnValue, not by their position
    // among siblings.
    EXPECT_EQ(GetCurrentNodePath(current.store), kBrightnessPath);
    // The position is where it was.
    std::u16string name;
    ASSERT_TRUE(ReadNodeName(current.store, name));
    EXPECT_EQ(name, u"Value");

    // The same path names the same setting in the supported document.
    Document supported(OwnedText(m_settings.GetSupported()).Text());
    // Pruning removed siblings from the current document, so a path by position could name another
    // node here. A single match shows that the attribute tests are enough in the larger document
    // too.
    EXPECT_EQ(supported.Count(kBrightnessPath), 1);
    EXPECT_EQ(supported.String(kBrightnessPath), u"128");
}

TEST_F(CurrentSettings, AreReadByTheStreamReadersThroughTheStore)
{
    Document current(CurrentText());
    ASSERT_TRUE(current.store.SetContext(u"//Item[@Name=\"Stream\"][@ID=\"Color1\"]"));
    // The path is absolute, so the stream readers can append the names of settings to it wherever
    // the store stands.
    const std::u16string streamPath = GetCurrentNodePath(current.store);
    const SettingsTextReader read = ReaderOver(current.store);

    // The tables start zeroed. A reader that reported success without filling them would pass
    // entry 0 and fail at entry 1.
    GammaTables tables{};
    ASSERT_TRUE(ReadStreamGammaTables(&m_settings, read, streamPath, true, GammaEntryWidth::OneByte, tables));
    for (std::size_t channel = 0; channel < kGammaChannels; ++channel) {
        // In the expected table each input maps to itself. ASSERT stops at the first wrong entry
        // instead of reporting every one.
        for (std::size_t i = 0; i < kGammaEntries; ++i) ASSERT_EQ(tables[channel][i], i);
    }
    ColourMatrix matrix{};
    ASSERT_TRUE(ReadStreamMatrix(&m_settings, read, streamPath, matrix));
    // Equal values on the diagonal and zeros elsewhere: no channel mixes with another.
    EXPECT_EQ(matrix, (ColourMatrix{0x400, 0, 0, 0, 0x400, 0, 0, 0, 0x400}));
    StreamTone tone{};
    ASSERT_TRUE(ReadStreamTone(&m_settings, read, streamPath, true, tone));

    // An attribute reads as its value; a path that selects nothing fails.
    std::u16string text;
    EXPECT_TRUE(read(streamPath + u"/@BitDepth", text));
    EXPECT_EQ(text, u"24");
    EXPECT_FALSE(read(streamPath + u"/Nothing", text));
    // The failed read left the output as it was, so the 24 of the read before is still there.
    EXPECT_EQ(text, u"24");
}

// A store whose GetCurrentNodeName stops working after a number of calls.
class NameFailingStore : public MSXML6StoreBSTR {
public:
    explicit NameFailingStore(int workingCalls) : m_left(workingCalls) {}
    bool GetCurrentNodeName(BSTR& out) override
    {
        // Once the count is used up, out is not touched. With 40, forty calls reach the real store
        // and the forty-first fails.
        if (m_left <= 0) return false;
        --m_left;
        return MSXML6StoreBSTR::GetCurrentNodeName(out);
    }

private:
    int m_left;
};

TEST_F(CurrentSettings, KeepThePreviousTextWhenAnUpdateFails)
{
    const std::u16string previous = CurrentText();
    MSXML6StoreBSTR& supported = m_settings.Supported();
    // The current mark moves from 300 to 600, so a successful update would have to change the
    // text. The test on the node's own text picks the value.
    ASSERT_TRUE(supported.SetContext(u"//Item[@ID=\"Color1\"]/Resolutions/Enum/Value[.=\"300\"]"));
    ASSERT_TRUE(supported.RemoveAttribute(u"IsCurrent"));
    ASSERT_TRUE(supported.SetContext(u"//Item[@ID=\"Color1\"]/Resolutions/Enum/Value[.=\"600\"]"));
    ASSERT_TRUE(supported.SetAttribute(u"IsCurrent", u"true"));

    // The conversion refuses the new settings.
    m_settings.failConversion = true;
    EXPECT_FALSE(m_settings.UpdateCurrent());
    EXPECT_TRUE(LoggedError(u"UpdateCurrent failed because ConvertXmlToSettings failed"));
    // The pruning had already succeeded here, yet its result is not kept, because the conversion
    // has to accept it first.
    EXPECT_EQ(CurrentText(), previous);

    // The pruning stops half-way: nothing is converted, nothing committed.
    m_settings.failConversion = false;
    // An unchanged count after the failure proves that UpdateCurrentWith returned before it called
    // ConvertXmlToSettings.
    const int conversions = m_settings.conversions;
    // Forty names are too few for resource 110, so the failure comes in the middle of the pruning.
    // It happens in this separate store, and the supported document stays whole for the retry
    // below.
    NameFailingStore failing(40);
    EXPECT_FALSE(m_settings.UpdateCurrentWith(failing));
    EXPECT_TRUE(LoggedErrorStartingWith(u"RemoveNonCurrentItems failed because GetCurrentNodeName("));
    EXPECT_TRUE(LoggedError(u"UpdateCurrent failed because RemoveNonCurrentItems failed"));
    EXPECT_EQ(m_settings.conversions, conversions);
    EXPECT_EQ(CurrentText(), previous);

    // With a working store the same update goes through.
    ASSERT_TRUE(m_settings.UpdateCurrent());
    // The edited marks outlived both failures, so the retry needs no new edit.
    EXPECT_NE(CurrentText(), previous);
    Document current(CurrentText());
    EXPECT_EQ(current.String(u"//Item[@ID=\"Color1\"]/Resolutions/Enum/Value"), u"600");
    EXPECT_EQ(current.String(u"//Item[@ID=\"Color2\"]/Resolutions/Enum/Value"), u"300");
}

}  // namespace
}  // namespace settingstest
