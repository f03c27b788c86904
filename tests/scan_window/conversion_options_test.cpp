// What the settings of a source, its image source and its stream make of
// the window, case by case on resource 110.
#include <functional>

#include "tests/scan_window/conversion_fixture.h"

namespace scanwindowtest {
namespace {

using namespace WindowField;

// Checks which window fields come out of a conversion for given source, image source and stream
// settings. A case edits the supported document, one shared test derives the current settings
// again, and the case then checks the front window. The three tables feed that same test under
// different prefixes. The tests after them convert several times on one document, or look at
// results outside the window such as truncation, sensors and imprinter.
struct OptionCase {
    const char* what;
    // Returns nothing because ASSERT_TRUE can be used only in functions returning void. A failed
    // ASSERT leaves just the edit; the test body still goes on to the conversion, already marked
    // as failed.
    std::function<void(MSXML6StoreBSTR&)> edit;
    std::function<void(const WindowDescriptor&)> check;
};

const std::u16string kAdfSensor = std::u16string(kADFSource) + u"//Item[@ID=\"Ultrasonic\"]";
const std::u16string kColor1Quality = std::u16string(kColor1) + u"/ImageQuality";
const std::u16string kColor1Frame = std::u16string(kColor1) + u"/Frame";

void Append(MSXML6StoreBSTR& doc, const std::u16string& parent, const std::u16string& xml)
{
    // The narrowing copy serves the failure message and suits the plain ASCII XML used here.
    ASSERT_TRUE(AppendXml(doc, parent, xml)) << std::string(xml.begin(), xml.end());
}

void Current(MSXML6StoreBSTR& doc, const std::u16string& element, const std::u16string& value)
{
    ASSERT_TRUE(SetCurrentValue(doc, element, value));
}

const OptionCase kSourceCases[] = {
    {"one sheet at a time",
     [](MSXML6StoreBSTR& d) { Current(d, std::u16string(kADFSource) + u"/OperatingModes", u"Single"); },
     [](const WindowDescriptor& w) {
         EXPECT_EQ(w.Get(PagesPerJob), 1);
         EXPECT_EQ(w.Get(SetCapEx1), 0x10);
     }},
    {"double-feed detection with stop",
     [](MSXML6StoreBSTR& d) {
         Current(d, kAdfSensor + u"/IsEnabled", u"On");
         Current(d, kAdfSensor + u"/Action", u"Stop");
         Append(d, kAdfSensor, RangeXml(u"Sensitivities", u"0"));
     },
     [](const WindowDescriptor& w) {
         EXPECT_EQ(w.Get(MFDenable), 0x10);
         // Sensitivity 0 gives 128, which read as a signed byte is -128, the opposite end from the
         // 127 that sensitivity 2 gives below.
         EXPECT_EQ(w.Get(MFDlevel), 128);
         EXPECT_EQ(w.Get(SetCapEx1), 0x90);
     }},
    {"double-feed action none, high sensitivity",
     [](MSXML6StoreBSTR& d) {
         Current(d, kAdfSensor + u"/Action", u"None");
         Append(d, kAdfSensor, RangeXml(u"Sensitivities", u"2"));
     },
     [](const WindowDescriptor& w) {
         EXPECT_EQ(w.Get(MFDenable), 0);
         EXPECT_EQ(w.Get(MFDlevel), 127);
         // Against the 0x90 of the stop case only bit 0x40 is added.
         EXPECT_EQ(w.Get(SetCapEx1), 0xD0);
     }},
    {"long length turns detection off",
     [](MSXML6StoreBSTR& d) {
         Current(d, kAdfSensor + u"/IsEnabled", u"On");
         Current(d, std::u16string(kADFSource) + u"/LongLengthEnabled", u"On");
     },
     [](const WindowDescriptor& w) {
         // The sensor is switched on, yet the field does not get the 0x10 of the stop case: long
         // length wins over IsEnabled.
         EXPECT_EQ(w.Get(MFDenable), 0x08);
         EXPECT_EQ(w.Get(PaperHandlingFlags), 0x01u);
     }},
    {"paper handling",
     [](MSXML6StoreBSTR& d) {
         const std::u16string source(kADFSource);
         // These are appended, not changed: the plain document has no PaperHandling or
         // LongDocumentMode, as the test for missing optional settings shows.
         Append(d, source, EnumXml(u"PaperHandling", u"Fragile"));
         Append(d, source, EnumXml(u"CarrierSheetMode", u"On"));
         Append(d, source, EnumXml(u"LongDocumentMode", u"On"));
         Append(d, source, EnumXml(u"Paperweight", u"On"));
         Append(d, source, EnumXml(u"CatchPageOnExit", u"On"));
         Append(d, source, EnumXml(u"StopAfterPageLength", u"On"));
         Append(d, source, EnumXml(u"DoNotRewindAfterStop", u"On"));
     },
     [](const WindowDescriptor& w) {
         // Seven settings leave seven bits over three fields: 0x40, 0x28 (0x20 + 0x08) and 0xF0.
         // The exact comparisons catch a bit that is lost or lands in the wrong field.
         EXPECT_EQ(w.Get(UseTrans), 0x40);
         EXPECT_EQ(w.Get(PaperModes), 0x28);
         EXPECT_EQ(w.Get(PaperHandlingFlags), 0xF0u);
     }},
    {"the back side alone", [](MSXML6StoreBSTR& d) { ASSERT_TRUE(SetAttributeOf(d, kFrontImage, u"IsSet", u"false")); },
     [](const WindowDescriptor& w) { EXPECT_EQ(w.Get(SetCapEx1), 0x88); }},
    {"fixed page length",
     [](MSXML6StoreBSTR& d) { Current(d, std::u16string(kADFSource) + u"/LengthDetection", u"Off"); },
     [](const WindowDescriptor& w) {
         EXPECT_EQ(w.Get(CompressType), 3);  // JPEG with a fixed page length
         EXPECT_EQ(w.Get(FixedLengthMark), 0);
         // The frame is 11000 thousandths of an inch long, and at 300 dpi that is 11 x 300 = 3300
         // lines.
         EXPECT_EQ(w.Get(RequestedLines), 3300u);
     }},
};

const OptionCase kImageCases[] = {
    {"blank pages discarded at 50 percent",
     [](MSXML6StoreBSTR& d) {
         Append(d, kFrontImage, EnumXml(u"DiscardBlankPages", u"On"));
         // The percentage is scaled to a byte and rounded down: 50 x 255 / 100 = 127.5, stored as
         // 127. Without a threshold the next case gets 1, which still differs from the 0 of pages
         // that are kept.
         Append(d, kFrontImage, RangeXml(u"BlankPageThreshold", u"50"));
     },
     [](const WindowDescriptor& w) { EXPECT_EQ(w.Get(BlankPageThreshold), 127); }},
    {"blank pages discarded without a threshold",
     [](MSXML6StoreBSTR& d) { Append(d, kFrontImage, EnumXml(u"DiscardBlankPages", u"On")); },
     [](const WindowDescriptor& w) { EXPECT_EQ(w.Get(BlankPageThreshold), 1); }},
    {"blank pages kept",
     [](MSXML6StoreBSTR& d) {
         // Off has to win over a threshold that is present, so the field stays 0.
         Append(d, kFrontImage, EnumXml(u"DiscardBlankPages", u"Off"));
         Append(d, kFrontImage, RangeXml(u"BlankPageThreshold", u"50"));
     },
     [](const WindowDescriptor& w) { EXPECT_EQ(w.Get(BlankPageThreshold), 0); }},
    {"rotation 180", [](MSXML6StoreBSTR& d) { Append(d, kFrontImage, EnumXml(u"Rotations", u"180")); },
     [](const WindowDescriptor& w) {
         EXPECT_EQ(w.Get(Rotation), 2);
         EXPECT_EQ(w.Get(AutoRotation), 0);
     }},
    {"automatic rotation", [](MSXML6StoreBSTR& d) { Append(d, kFrontImage, EnumXml(u"Rotations", u"Auto")); },
     [](const WindowDescriptor& w) {
         // The two fields exclude each other: a fixed angle leaves AutoRotation at 0, and Auto
         // leaves Rotation at 0.
         EXPECT_EQ(w.Get(Rotation), 0);
         EXPECT_EQ(w.Get(AutoRotation), 1);
     }},
    {"text enhancement", [](MSXML6StoreBSTR& d) { Append(d, kColor1Quality, EnumXml(u"TextEnhanced", u"On")); },
     [](const WindowDescriptor& w) { EXPECT_EQ(w.Get(TextEnhancement), 1); }},
};

const OptionCase kStreamCases[] = {
    {"moiré reduction, background removal, sharpening",
     [](MSXML6StoreBSTR& d) {
         Append(d, kColor1Quality, EnumXml(u"Blur", u"On"));
         Append(d, kColor1Quality, EnumXml(u"BackgroundRemoval", u"On"));
         Append(d, kColor1Quality, EnumXml(u"ImageFilters", u"Sharpen"));
         Append(d, kColor1Quality, RangeXml(u"FilterMask", u"3"));
     },
     [](const WindowDescriptor& w) {
         EXPECT_EQ(w.Get(MoireReduction), 1);
         EXPECT_EQ(w.Get(BackgroundRemoval), 255);
         // Mask 3 gives 3 x 17 = 51. The blur case below has no mask and gets 17, a single step.
         EXPECT_EQ(w.Get(SharpenFilter), 51);
         EXPECT_EQ(w.Get(BlurFilter), 0);
     }},
    {"blur filter without a mask",
     [](MSXML6StoreBSTR& d) { Append(d, kColor1Quality, EnumXml(u"ImageFilters", u"Blur")); },
     [](const WindowDescriptor& w) { EXPECT_EQ(w.Get(BlurFilter), 17); }},
    {"colour without JPEG",
     [](MSXML6StoreBSTR& d) { Current(d, std::u16string(kColor1) + u"/Format/JPEGTransfer", u"Off"); },
     [](const WindowDescriptor& w) {
         EXPECT_EQ(w.Get(CompressType), 0);
         EXPECT_EQ(w.Get(CompressArg), 0);
         EXPECT_EQ(w.Get(JPEGQuality), 0);
         // 8500 thousandths at 300 dpi are 2550 pixels, with three bytes each for colour.
         EXPECT_EQ(BytesPerLineOf(w), 7650u);
     }},
    {"4:4:4 sampling, ratio 0",
     [](MSXML6StoreBSTR& d) {
         Current(d, std::u16string(kColor1) + u"/Format/CompressionSubSamping", u"1");
         ASSERT_TRUE(SetText(d, std::u16string(kColor1) + u"/Format/CompressionRatio/Range/Value", u"0"));
     },
     [](const WindowDescriptor& w) {
         EXPECT_EQ(w.Get(CompressArg), 3);
         // A ratio of 0 is accepted and still yields a quality; an absent ratio makes the
         // conversion fail.
         EXPECT_EQ(w.Get(JPEGQuality), 24);
     }},
    {"overscan along the page",
     [](MSXML6StoreBSTR& d) { ASSERT_TRUE(SetAttributeOf(d, kColor1Frame + u"/Top", u"OverScan", u"On")); },
     [](const WindowDescriptor& w) {
         EXPECT_EQ(w.Get(RequestedLines), 0u);  // the length is open
         // Positions and widths are in 1/1200 inch. The feeder is 2592 x 4 = 10368 wide and the
         // frame 8500 x 12 / 10 = 10200, so centring leaves (10368 - 10200) / 2 = 84 on the left.
         EXPECT_EQ(w.Get(XStart), 84u);
         EXPECT_EQ(w.Get(Width), 10200u);
         // 11000 + (200 + 200) x 10 / 6, as lines: 2 x 3499 up to 16.
         EXPECT_EQ(LineCountOf(w), 7008u);
         // Half of the 7008 lines, 3504, times 4 units a line at 300 dpi.
         EXPECT_EQ(w.Get(Length), 14016u);
     }},
    {"overscan across the page",
     [](MSXML6StoreBSTR& d) { ASSERT_TRUE(SetAttributeOf(d, kColor1Frame + u"/Left", u"OverScan", u"On")); },
     [](const WindowDescriptor& w) {
         // Letter with the margin passes the feeder: the feeder's width from 0.
         EXPECT_EQ(w.Get(XStart), 0u);
         EXPECT_EQ(w.Get(Width), 10368u);
         EXPECT_EQ(BytesPerLineOf(w), 2592u * 3);
         // Overscan across the page must not open the length, so the line count stays as without
         // overscan.
         EXPECT_EQ(w.Get(RequestedLines), 3300u);
     }},
    {"overscan Auto opens both",
     [](MSXML6StoreBSTR& d) { ASSERT_TRUE(SetAttributeOf(d, kColor1Frame + u"/Width", u"OverScan", u"Auto")); },
     [](const WindowDescriptor& w) {
         EXPECT_EQ(w.Get(Width), 10368u);
         EXPECT_EQ(w.Get(RequestedLines), 0u);
     }},
    {"a narrower frame moved down",
     [](MSXML6StoreBSTR& d) {
         ASSERT_TRUE(SetText(d, kColor1Frame + u"/Width", u"5000"));
         ASSERT_TRUE(SetText(d, kColor1Frame + u"/Top", u"1000"));
     },
     [](const WindowDescriptor& w) {
         // The frame is centred after scaling: 5000 becomes 6000 units, and (10368 - 6000) / 2 =
         // 2184. The top edge is scaled alike, 1000 to 1200, and 6000 / 4 gives the 1500 pixels of
         // a line.
         EXPECT_EQ(w.Get(XStart), (2592u * 4 - 6000) / 2);
         EXPECT_EQ(w.Get(YStart), 1200u);
         EXPECT_EQ(w.Get(Width), 6000u);
         EXPECT_EQ(BytesPerLineOf(w), 1500u * 3);
     }},
    {"a frame wider than the feeder",
     [](MSXML6StoreBSTR& d) {
         ASSERT_TRUE(SetText(d, kColor1Frame + u"/Width", u"9000"));
         ASSERT_TRUE(SetText(d, kColor1Frame + u"/Left", u"100"));
     },
     [](const WindowDescriptor& w) {
         // 9000 would be 10800 units, more than the feeder's 10368, so the width is cut and the
         // left edge of 100 has no effect.
         EXPECT_EQ(w.Get(XStart), 0u);
         // Integer steps from left to right: 103680 / 12 = 8640 thousandths of an inch, then 8640
         // x 12 / 10 = 10368.
         EXPECT_EQ(w.Get(Width), 2592u * 40 / 12 * 12 / 10);
     }},
};

class ConversionOptions : public Conversion, public testing::WithParamInterface<OptionCase> {};

TEST_P(ConversionOptions, ShapeTheWindow)
{
    const OptionCase& c = GetParam();
    c.edit(Doc());
    // This has to be an ASSERT: a failed conversion keeps the previous window, and the check would
    // then read old values.
    ASSERT_TRUE(m_settings.UpdateCurrent());
    c.check(Front());
}

std::string CaseName(const testing::TestParamInfo<OptionCase>& info)
{
    std::string name;
    for (const char* p = info.param.what; *p != '\0'; ++p) {
        // Names must be unique within a table once punctuation is gone: "4:4:4 sampling, ratio 0"
        // becomes 444samplingratio0. The bytes of the é in "moiré" can be negative as char, hence
        // the cast.
        if (std::isalnum(static_cast<unsigned char>(*p))) name.push_back(*p);
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(Source, ConversionOptions, testing::ValuesIn(kSourceCases), CaseName);
INSTANTIATE_TEST_SUITE_P(ImageSource, ConversionOptions, testing::ValuesIn(kImageCases), CaseName);
INSTANTIATE_TEST_SUITE_P(Stream, ConversionOptions, testing::ValuesIn(kStreamCases), CaseName);

TEST_F(Conversion, OpensTheFrameForCropAndDeskewAsFarAsTheResolutionAllows)
{
    // The maxima are attributes of the supported document's elements.
    Append(Doc(), kFrontImage,
           u"<AutoCrop MaxDPI=\"600\"><Enum><Value IsCurrent=\"true\">On</Value></Enum></AutoCrop>");
    Append(Doc(), kFrontImage,
           u"<Straighten MaxDPI=\"300\"><Enum><Value IsCurrent=\"true\">On</Value></Enum></Straighten>");
    ASSERT_TRUE(m_settings.UpdateCurrent());
    // 3 is crop (1, as seen alone further down) plus deskew (2). Both are allowed because 300 dpi
    // is within both maxima.
    EXPECT_EQ(Front().Get(CropDeskew), 3);
    EXPECT_EQ(Front().Get(RequestedLines), 0u);
    EXPECT_EQ(m_settings.FrontTruncation(), (CScannerSettings_Engine::TruncationPair{200, 200}));

    // Above Straighten's maximum both stay off.
    Current(Doc(), std::u16string(kColor1) + u"/Resolutions", u"600");
    ASSERT_TRUE(m_settings.UpdateCurrent());
    // 600 dpi is still within AutoCrop's maximum, yet cropping goes off too while Straighten is
    // on.
    EXPECT_EQ(Front().Get(CropDeskew), 0);
    EXPECT_EQ(m_settings.FrontTruncation(), (CScannerSettings_Engine::TruncationPair{0, 0}));

    // Cropping alone is allowed there.
    Current(Doc(), std::u16string(kFrontImage) + u"/Straighten", u"Off");
    ASSERT_TRUE(m_settings.UpdateCurrent());
    // The maximum is inclusive: 600 dpi passes a MaxDPI of 600.
    EXPECT_EQ(Front().Get(CropDeskew), 1);

    // Long documents close the frame again.
    Current(Doc(), std::u16string(kADFSource) + u"/LongLengthEnabled", u"On");
    ASSERT_TRUE(m_settings.UpdateCurrent());
    EXPECT_EQ(Front().Get(CropDeskew), 0);
    // The page length counts again, now at 600 dpi: 11 x 600 = 6600 lines.
    EXPECT_EQ(Front().Get(RequestedLines), 6600u);
    EXPECT_EQ(m_settings.FrontTruncation(), (CScannerSettings_Engine::TruncationPair{0, 0}));
}

TEST_F(Conversion, LogsMissingCropMaximaAndScansWithoutCrop)
{
    Append(Doc(), kFrontImage, EnumXml(u"AutoCrop", u"On"));
    // Missing maxima are logged but do not fail the conversion. Straighten's is reported as well,
    // although this test adds no Straighten element.
    ASSERT_TRUE(m_settings.UpdateCurrent());
    EXPECT_EQ(Front().Get(CropDeskew), 0);
    EXPECT_TRUE(m_log.HasError(u"ConvertXmlToSettings cannot find AutoCropMaxDPI"));
    EXPECT_TRUE(m_log.HasError(u"ConvertXmlToSettings cannot find StraightenMaxDPI"));
}

TEST_F(Conversion, ReadsTheDoubleFeedSensorsOnlyWhenTheyAreSelectable)
{
    const std::u16string sensor = kAdfSensor;
    Append(Doc(), sensor, u"<DFDSensorLeft>On</DFDSensorLeft>");
    Append(Doc(), sensor, u"<DFDSensorRight>Off</DFDSensorRight>");
    Append(Doc(), std::u16string(kADFSource), EnumXml(u"StaplesDetect", u"On"));
    ASSERT_TRUE(m_settings.UpdateCurrent());
    // The document says On, but the sensors are not selectable yet, so the value is not taken
    // over. Staple detection does not depend on that flag.
    EXPECT_FALSE(m_settings.DFDSensorLeft());
    EXPECT_TRUE(m_settings.StapleDetection());

    m_settings.SetDFDSensorsSelectable(true);
    // The flag takes part in the conversion, so the settings have to be derived again after it is
    // set.
    ASSERT_TRUE(m_settings.UpdateCurrent());
    EXPECT_TRUE(m_settings.DFDSensorLeft());
    // The centre sensor was left out of the document on purpose: it counts as off and is logged,
    // and the conversion still succeeds.
    EXPECT_FALSE(m_settings.DFDSensorCenter());
    EXPECT_FALSE(m_settings.DFDSensorRight());
    EXPECT_TRUE(m_log.HasError(u"ConvertXmlToSettings cannot find center DFD sensor setting"));
}

TEST_F(Conversion, DropsTheFilteredChannelOfGrayScans)
{
    SelectFrontStream(u"Gray1");
    const std::pair<const char16_t*, int> cases[] = {
        {u"Red", 0xC8}, {u"Green", 0xD0}, {u"Blue", 0xD8}, {u"None", 0xF0}};
    for (auto [filter, adf] : cases) {
        Current(Doc(), Stream(u"Gray1") + u"/ImageQuality/Filters", filter);
        ASSERT_TRUE(m_settings.UpdateCurrent());
        // Three characters are enough to name the filter and stay inside the shortest names, Red
        // and also None.
        EXPECT_EQ(Front().Get(ADF), adf) << std::string(filter, filter + 3);
        EXPECT_EQ(Front().Get(ImageComp), 2);
        EXPECT_EQ(Front().Get(CompressArg), 4);
        // One byte per pixel, a third of the 7650 of colour.
        EXPECT_EQ(BytesPerLineOf(Front()), 2550u);
    }
}

TEST_F(Conversion, ConvertsThePostImprinterOnlyWhenOneIsFitted)
{
    Append(Doc(), u"/Scanner",
           u"<Imprinters><List><Item Name=\"Imprinter\" ID=\"Front\" IsSet=\"true\">"
           u"<PrinterEscString>Page{#0b}</PrinterEscString></Item></List></Imprinters>");
    ASSERT_TRUE(m_settings.UpdateCurrent());
    // A set imprinter in the document is not enough: without the fitted device the conversion
    // succeeds and leaves it disabled.
    EXPECT_FALSE(m_settings.ImprinterParameters().bEnabled);

    m_settings.SetPostImprinterPresent(true);
    ASSERT_TRUE(m_settings.UpdateCurrent());
    EXPECT_TRUE(m_settings.ImprinterParameters().bEnabled);
    // The part in braces is taken out of "Page{#0b}" and becomes a counter of one digit, so the
    // text keeps only what stands before it.
    EXPECT_EQ(m_settings.ImprinterParameters().strImprintText, u"Page");
    EXPECT_TRUE(m_settings.ImprinterParameters().bCounterPresent);
    EXPECT_EQ(m_settings.ImprinterParameters().byCounterDigits, 1);
}

}  // namespace
}  // namespace scanwindowtest
