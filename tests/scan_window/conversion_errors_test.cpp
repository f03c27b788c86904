// Settings a window cannot do without: each missing or unusable one fails
// the conversion with its message and leaves the sets and the current
// settings as they were.
#include <functional>

#include "tests/scan_window/conversion_fixture.h"

namespace scanwindowtest {
namespace {

// Checks that a conversion refuses a document which lacks a setting the window needs, and that the
// refusal changes nothing. Each table entry breaks one setting in the supported document; the
// parameterised test saves the front window and the current settings, applies the edit, runs
// UpdateCurrent and compares both with what was saved. Line art is tested apart, after its stream
// has been selected. The last test reads messages logged during set-up.
struct ErrorCase {
    const char* what;
    std::function<bool(MSXML6StoreBSTR&)> edit;
    const char16_t* message;
};

const std::u16string kSource(kADFSource);
// These strings are built at run time in the order of declaration, so kStream must stay above
// kQuality, and all of them above kErrors, whose entries join them to paths.
const std::u16string kStream(kColor1);
const std::u16string kQuality = kStream + u"/ImageQuality";
const std::u16string kSensor = kSource + u"//Item[@ID=\"Ultrasonic\"]";

std::function<bool(MSXML6StoreBSTR&)> Delete(const std::u16string& path)
{
    // The path is captured by value: callers pass temporaries such as kSource +
    // u"/OperatingModes", which are gone before the test runs the edit.
    return [path](MSXML6StoreBSTR& d) { return DeleteFirst(d, path); };
}

std::function<bool(MSXML6StoreBSTR&)> Text(const std::u16string& path, const std::u16string& text)
{
    return [path, text](MSXML6StoreBSTR& d) { return SetText(d, path, text); };
}

// Sensitivities 0 and 2 convert in the option cases, so 3 and -1 lie just outside. Resolution
// 65836 is 65536 + 300: cut to 16 bits it would pass for 300. A missing sampling expects the same
// message as a missing ratio.
const ErrorCase kErrors[] = {
    {"no set source", [](MSXML6StoreBSTR& d) { return SetAttributeOf(d, kADFSource, u"IsSet", u"false"); },
     u"ConvertXmlToSettings cannot find current DocumentSource"},
    {"no operating mode", Delete(kSource + u"/OperatingModes"),
     u"ConvertXmlToSettings cannot find current Operation mode for main source"},
    {"double-feed sensitivity 3",
     [](MSXML6StoreBSTR& d) { return AppendXml(d, kSensor, RangeXml(u"Sensitivities", u"3")); },
     u"ConvertXmlToSettings cannot find DFD sensitivity"},
    {"double-feed sensitivity -1",
     [](MSXML6StoreBSTR& d) { return AppendXml(d, kSensor, RangeXml(u"Sensitivities", u"-1")); },
     u"ConvertXmlToSettings cannot find DFD sensitivity"},
    {"no double-feed state", Delete(kSensor + u"/IsEnabled"), u"ConvertXmlToSettings cannot find DFD state"},
    {"no double-feed action", Delete(kSensor + u"/Action"), u"ConvertXmlToSettings cannot find DFD action mode"},
    {"no set image source",
     [](MSXML6StoreBSTR& d) {
         // Both sides have to be cleared: with the front one alone cleared the conversion
         // succeeds, as an option case shows.
         return SetAttributeOf(d, kFrontImage, u"IsSet", u"false") &&
                SetAttributeOf(d, u"//Item[@ID=\"Back1\"]", u"IsSet", u"false");
     },
     u"ConvertXmlToSettings cannot find current image source"},
    {"no set stream", [](MSXML6StoreBSTR& d) { return SetAttributeOf(d, kColor1, u"IsSet", u"false"); },
     u"ConvertXmlToSettings cannot find current stream"},
    {"bit depth 0", [](MSXML6StoreBSTR& d) { return SetAttributeOf(d, kColor1, u"BitDepth", u"0"); },
     u"ConvertXmlToSettings cannot find current bit depth"},
    {"no resolution", Delete(kStream + u"/Resolutions"), u"ConvertXmlToSettings cannot find current resolution"},
    {"resolution past 16 bits",
     [](MSXML6StoreBSTR& d) { return SetCurrentValue(d, kStream + u"/Resolutions", u"65836"); },
     u"ConvertXmlToSettings cannot find current resolution"},
    {"no frame", Delete(kStream + u"/Frame"), u"ConvertXmlToSettings cannot find Frame"},
    {"no left edge", Delete(kStream + u"/Frame/Left"), u"ConvertXmlToSettings cannot find Frame.Left"},
    {"no top edge", Delete(kStream + u"/Frame/Top"), u"ConvertXmlToSettings cannot find Frame.Top"},
    {"width 0", Text(kStream + u"/Frame/Width", u"0"), u"ConvertXmlToSettings cannot find Frame.Width"},
    {"no length", Delete(kStream + u"/Frame/Length"), u"ConvertXmlToSettings cannot find Frame.Length"},
    {"no red gamma table", Delete(kQuality + u"/Gamma/EightBit/Red"),
     u"ConvertXmlToSettings cannot find red gamma table"},
    {"no matrix", Delete(kQuality + u"/Matrix"), u"ConvertXmlToSettings failed to find 3x3 matrix"},
    {"JPEG without a ratio", Delete(kStream + u"/Format/CompressionRatio"),
     u"ConvertXmlToSettings failed to find current CompressionRatio value"},
    {"colour JPEG without a sampling", Delete(kStream + u"/Format/CompressionSubSamping"),
     u"ConvertXmlToSettings failed to find current CompressionRatio value"},
    {"no invert", Delete(kQuality + u"/Invert"), u"ConvertXmlToSettings failed to find current Invert value"},
    {"no brightness", Delete(kQuality + u"/Brightness[@DependsOnValue=\"Green\"]"),
     u"ConvertXmlToSettings failed to find current Brightness value"},
    {"no red exposure", Delete(kQuality + u"/Exposure/Red"),
     u"ConvertXmlToSettings failed to find current Exposure Red value"},
    {"no blue exposure", Delete(kQuality + u"/Exposure/Blue"),
     u"ConvertXmlToSettings failed to find current Exposure Blue value"},
    {"no highlight", Delete(kQuality + u"/Highlight"), u"ConvertXmlToSettings failed to find current Highlight value"},
    {"no shadow", Delete(kQuality + u"/Shadow"), u"ConvertXmlToSettings failed to find current Shadow value"},
    {"no filter", Delete(kQuality + u"/Filters"), u"ConvertXmlToSettings failed to find current Filter value"},
};

// googletest builds a new fixture for each case and SetUp prepares the settings again, so an
// edited document does not reach the next case.
class ConversionErrors : public Conversion, public testing::WithParamInterface<ErrorCase> {};

TEST_P(ConversionErrors, FailTheConversionAndKeepTheSets)
{
    const ErrorCase& c = GetParam();
    // A copy, because Front() refers to the window inside m_settings and a reference would later
    // be compared with itself.
    const WindowDescriptor before = Front();
    const std::u16string current = TakeText(m_settings.GetCurrent());
    ASSERT_TRUE(c.edit(Doc()));
    EXPECT_FALSE(m_settings.UpdateCurrent());
    EXPECT_TRUE(m_log.HasError(c.message));
    EXPECT_TRUE(m_log.HasError(u"UpdateCurrent failed because ConvertXmlToSettings failed"));
    EXPECT_EQ(Front(), before);
    EXPECT_EQ(TakeText(m_settings.GetCurrent()), current);
}

INSTANTIATE_TEST_SUITE_P(Missing, ConversionErrors, testing::ValuesIn(kErrors),
                         [](const testing::TestParamInfo<ErrorCase>& info) {
                             std::string name;
                             for (const char* p = info.param.what; *p != '\0'; ++p) {
                                 // googletest needs unique names without spaces or punctuation.
                                 // The case for -1 loses its minus sign and becomes
                                 // doublefeedsensitivity1, so a further case for 1 would clash.
                                 // The cast is needed because isalnum is undefined for negative
                                 // char values.
                                 if (std::isalnum(static_cast<unsigned char>(*p))) name.push_back(*p);
                             }
                             return name;
                         });

// The three edits pile up in one document. Each step expects a message of its own, so an earlier
// failure cannot stand in for a later one.
TEST_F(Conversion, FailsOnAnUnknownBitDepthReductionOfLineArt)
{
    SelectFrontStream(u"Mono1");
    ASSERT_TRUE(SetCurrentValue(Doc(), Stream(u"Mono1") + u"/ImageQuality/BitDepthReductions", u"Stipple"));
    EXPECT_FALSE(m_settings.UpdateCurrent());
    EXPECT_TRUE(m_log.HasError(u"ConvertXmlToSettings failed because of unsupported Bitdepth reduction"));

    ASSERT_TRUE(DeleteFirst(Doc(), Stream(u"Mono1") + u"/ImageQuality/BitDepthReductions"));
    EXPECT_FALSE(m_settings.UpdateCurrent());
    EXPECT_TRUE(m_log.HasError(u"ConvertXmlToSettings failed to find current Bitdepth reduction value"));

    // The reduction is still absent here, so the missing threshold has to be reported even then.
    ASSERT_TRUE(DeleteFirst(Doc(), Stream(u"Mono1") + u"/ImageQuality/Threshold"));
    EXPECT_FALSE(m_settings.UpdateCurrent());
    EXPECT_TRUE(m_log.HasError(u"ConvertXmlToSettings failed to find current Threshold value"));
}

// Settings that are only logged when missing.
TEST_F(Conversion, LogsOptionalSettingsThatAreMissing)
{
    // No conversion is started here: the messages come from InitWith in SetUp, and m_log is
    // declared, and so constructed, before m_settings. SetUp asserts that InitWith succeeds, so
    // neither gap is fatal.
    EXPECT_TRUE(m_log.HasError(u"ConvertXmlToSettings failed to find current PaperHandling value"));
    bool longDocumentLogged = false;
    // This message is expected at LOG_INFO, unlike the one for paper handling, and is compared as
    // a whole line.
    for (const auto& line : m_log.Lines(LOG_INFO))
        longDocumentLogged |= line == u"ConvertXmlToSettings failed to find current LongDocumentMode value";
    EXPECT_TRUE(longDocumentLogged);
}

}  // namespace
}  // namespace scanwindowtest
