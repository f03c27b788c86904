// The wrapper's session and scan set-up against the scripted data source.
#include <gtest/gtest.h>

#include "launcher/twain_session_map.h"
#include "launcher/twain_wrap.h"
#include "tests/launcher/fake_source_fixture.h"

namespace {

using launchertest::FakeSourceTest;
using launchertest::Fix;

// A colour duplex scan from the feeder: a letter page at 300 dpi.
_AKSCANINFO LetterPage()
{
    // The numbers belong together: 8.5 by 11 inches at 300 dpi is 2550 by 3300 pixels, and three
    // bytes a pixel make 7650 bytes a line. Other records start from this one, so a change here
    // reaches them too.
    _AKSCANINFO info{};
    info.ADF = 2;
    info.ScanHardware = AKSCANHRDW_ADF;
    info.Duplex = 1;
    info.DataType = AKSCANMODE_COLOR;
    info.PixelBits = 24;
    info.Xresolution = 300;
    info.Yresolution = 300;
    info.Window = {0, 0, 2550, 3300};
    info.WidthPixels = 2550;
    info.WidthBytes = 7650;
    info.Lines = 3300;
    // 50 is the neutral middle for intensity and contrast, and goes out to the source as 0.
    info.Intensity = 50;
    info.Contrast = 50;
    info.Threshold = 50;
    return info;
}

// Gives each test a wrapper of its own over the scripted source. A test changes the script's
// capabilities first, runs Configure, and then reads the trace or the record that Config has
// rewritten.
class WrapperTest : public FakeSourceTest {
protected:
    void SetUp() override
    {
        FakeSourceTest::SetUp();
        // Fourteen inches lies between the 11-inch letter page and the 20-inch page of
        // GreyThroughVrs.
        Script().caps[ICAP_PHYSICALHEIGHT] = FakeCapability{TWTY_FIX32, TWON_ONEVALUE, {Fix(14)}};
    }
    void TearDown() override
    {
        // The wrapper is a member and would otherwise outlive the base fixture's TearDown, so its
        // session is ended first. Some tests have already called Uninitialize by then, so a
        // repeated call has to be harmless.
        m_wrap.Uninitialize();
        FakeSourceTest::TearDown();
    }

    // Initialises the wrapper and runs Config with options; the trace holds
    // Config's calls only.
    _AKSTATUS Configure(_AKSCANINFO& info, const char* options = nullptr)
    {
        // A fatal ASSERT needs a function that returns void, so a failure here is recorded and the
        // helper carries on.
        EXPECT_EQ(m_wrap.Initialize(&info, Path()), AKHARDWARE_STATUS_OK);
        Script().trace.clear();
        // The option text travels as a pointer inside an integer field, so the string must stay
        // alive until Config returns. Without options the pointer is null.
        info.Value = FieldFromPointer(options);
        return m_wrap.Config(&info);
    }

    CTWAINwrapOver m_wrap;
};

TEST_F(WrapperTest, InitializeOpensTheSourceAndEntersTheSessionInTheMap)
{
    _AKSCANINFO info = LetterPage();
    info.Demoire = 1;
    ASSERT_EQ(m_wrap.Initialize(&info, Path()), AKHARDWARE_STATUS_OK);
    // Relies on the map being empty when the test starts, which is why every test has to end its
    // session.
    EXPECT_EQ(m_wrap.SessionId(), 1u);
    EXPECT_TRUE(TwainSessionMap::Contains(1));
    const TW_UINT32 groups = Script().application.SupportedGroups;
    EXPECT_EQ(groups, 0x20000003u);
    EXPECT_STREQ(Script().application.ProductName, "AK4onTWAIN1");
    EXPECT_STREQ(Script().application.Version.Info, "5.1 AK4onTWAIN");
    // An entry names the operation, the capability code in hexadecimal, the item type, the
    // container and the value. The whole list is compared, so an extra, absent or reordered call
    // fails the test.
    EXPECT_EQ(Script().trace,
              (std::vector<std::string>{"open", "set 100B BOOL ONE 0", "set 0103 UINT16 ONE 0", "set 0102 UINT16 ONE 0",
                                        "set 1002 BOOL ONE 1", "set 103B BOOL ONE 1", "message 8004 null",
                                        "set 809D BOOL ONE 1"}));

    // A second Initialize ends the first session before it opens its own.
    Script().trace.clear();
    ASSERT_EQ(m_wrap.Initialize(&info, Path()), AKHARDWARE_STATUS_OK);
    EXPECT_EQ(Script().trace.at(0), "close");
    EXPECT_EQ(Script().trace.at(1), "open");
    EXPECT_EQ(TraceOf("close").size(), 1u);
    // A count of one instead of two shows that the first session's entry was taken out of the map.
    EXPECT_EQ(TwainSessionMap::Count(), 1u);
    m_wrap.Uninitialize();
    EXPECT_EQ(TwainSessionMap::Count(), 0u);
    EXPECT_EQ(m_wrap.SessionId(), 0u);
}

struct OpenFailureCase {
    TW_UINT16 condition;
    _AKSTATUS status;
};

// Rests on the plain source fixture, because the test makes its own wrapper after the failure has
// been scripted.
class InitializeFailureTest : public FakeSourceTest, public testing::WithParamInterface<OpenFailureCase> {};

TEST_P(InitializeFailureTest, MapsTheOpenFailureAndLeavesNoSession)
{
    Script().openCondition = GetParam().condition;
    CTWAINwrapOver wrap;
    // The record may be null; the open failure is still turned into its status.
    EXPECT_EQ(wrap.Initialize(nullptr, Path()), GetParam().status);
    // A failed open must give back both the id and the map entry, or later sessions would start
    // from a map that is not empty.
    EXPECT_EQ(wrap.SessionId(), 0u);
    EXPECT_EQ(TwainSessionMap::Count(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Conditions, InitializeFailureTest,
                         testing::Values(OpenFailureCase{TWCC_MAXCONNECTIONS, AKHARDWARE_STATUS_DRIVERBUSY},
                                         OpenFailureCase{TWCC_CHECKDEVICEONLINE, AKHARDWARE_STATUS_NOTFOUND},
                                         OpenFailureCase{TWCC_OPERATIONERROR, AKHARDWARE_STATUS_FAIL}));

TEST_F(WrapperTest, CallsWithoutASessionAndResolutionsOfZeroFail)
{
    _AKSCANINFO info = LetterPage();
    // No Initialize has run yet, so these three calls find no session and must fail without one.
    EXPECT_EQ(m_wrap.Config(&info), AKHARDWARE_STATUS_FAIL);
    EXPECT_EQ(m_wrap.ConfigDSData(&info), AKHARDWARE_STATUS_FAIL);
    EXPECT_EQ(m_wrap.GetADFStatus(), AKHARDWARE_STATUS_FAIL);
    info.Yresolution = 0;
    EXPECT_EQ(Configure(info), AKHARDWARE_STATUS_FAIL);
    // The zero resolution is rejected before the first call to the source, so the source's
    // settings stay untouched.
    EXPECT_TRUE(Script().trace.empty());
}

TEST_F(WrapperTest, FeederStatusComesFromTheFeederCapabilities)
{
    _AKSCANINFO info = LetterPage();
    ASSERT_EQ(m_wrap.Initialize(&info, Path()), AKHARDWARE_STATUS_OK);
    Script().caps[CAP_FEEDERLOADED] = FakeCapability{TWTY_BOOL, TWON_ONEVALUE, {0}};
    EXPECT_EQ(m_wrap.GetADFStatus(), AKHARDWARE_STATUS_ADF_EMPTY);
    // Only the value is replaced; the item type and container from the assignment above stay in
    // place.
    Script().caps[CAP_FEEDERLOADED].items = {1};
    EXPECT_EQ(m_wrap.GetADFStatus(), AKHARDWARE_STATUS_ADF_PAGE);
    // An exception out of the source must come back as a status and not leave GetADFStatus.
    Script().caps[CAP_FEEDERLOADED].throwOnAccess = true;
    EXPECT_EQ(m_wrap.GetADFStatus(), AKHARDWARE_STATUS_FAIL);
}

// The capability trace of Config for three kinds of scan, as the source saw
// it.
struct TraceCase {
    // Becomes the suffix of the test's name, so it may hold only letters, digits and underscores
    // and must be unique in the suite.
    const char* name;
    _AKSCANINFO info;
    const char* options;
    std::vector<std::string> trace;
};

_AKSCANINFO BlackAndWhiteFlatbed()
{
    // Fields not set below keep the colour page's values, among them Duplex, the resolutions and
    // the window.
    _AKSCANINFO info = LetterPage();
    info.Flatbed = 1;
    info.ADF = 0;
    info.ScanHardware = AKSCANHRDW_FLATBED;
    info.DataType = AKSCANMODE_BITONAL;
    info.PixelBits = 1;
    // 2550 pixels of one bit are 318.75 bytes, rounded up to whole bytes.
    info.WidthBytes = 319;
    // 75 lies halfway between the neutral 50 and 100, and is expected at the source as a
    // brightness of 500.
    info.Intensity = 75;
    // Taken as a percentage of 255, so 40 is expected at the source as 102.
    info.Threshold = 40;
    info.AutoBack = 0x4000 | 0x100;
    info.ScanDirection = 1;
    info.Endorser = 3;
    info.Mirror = 1;
    return info;
}

_AKSCANINFO GreyThroughVrs()
{
    _AKSCANINFO info = LetterPage();
    info.DataType = AKSCANMODE_GREY;
    info.PixelBits = 8;
    info.SupportedDataTypes = static_cast<LONG>(AKSCANMODE_USE_VRS_GAMMA);
    info.Compression = 1;
    info.AutoBack = 0x800 | 0x1000;
    // 6000 lines at 300 dpi make 20 inches, the height expected in the layout entry.
    info.Window = {0, 0, 2550, 6000};
    info.Lines = 6000;
    return info;
}

// Colour, duplex feeder, no options: no black-and-white settings, brightness and contrast 0.
std::vector<std::string> ColourTrace()
{
    // The entries run from left to right, then down. The layout is the window divided by the
    // resolution: 2550 / 300 is 8.5 and 3300 / 300 is 11.
    return {"set 100B BOOL ONE 0",         "set 0103 UINT16 ONE 2",
            "set 103B BOOL ONE 1",         "set 1002 BOOL ONE 1",
            "set 0001 INT16 ONE -1",       "set 1013 BOOL ONE 1",
            "set 0101 UINT16 ONE 2",       "set 0100 UINT16 ONE 0",
            "set 1118 FIX32 ONE 300.0000", "layout 0.0000 0.0000 8.5000 11.0000 1 1 1",
            "set 8035 BOOL ONE 0",         "set 1046 UINT16 ARRAY []",
            "set 1150 BOOL ONE 0",         "set 1158 BOOL ONE 0",
            "set 1151 BOOL ONE 0",         "set 1159 BOOL ONE 0",
            "set 1134 INT32 ONE -2",       "set 8036 INT32 ONE 0",
            "set 1106 UINT16 ONE 3",       "set 1121 FIX32 ONE 0.0000",
            "set 1101 FIX32 ONE 0.0000",   "set 1103 FIX32 ONE 0.0000",
            "set 1002 BOOL ONE 1"};
}

// Black and white on the flatbed with a Bayer halftone, green drop-out, 180 degrees, the
// back side flipped, double-feed detection, an endorser and mirroring.
std::vector<std::string> HalftoneTrace()
{
    // The record still asks for duplex, yet no 1013 entry is expected, since the duplex capability
    // is not sent for the flatbed. Codes 0101, 1106 and 1002 each appear twice, and both places
    // count in the comparison.
    return {"set 100B BOOL ONE 0",
            "set 0103 UINT16 ONE 2",
            "set 103B BOOL ONE 0",
            "set 1002 BOOL ONE 0",
            "set 0001 INT16 ONE -1",
            "set 0101 UINT16 ONE 0",
            "set 112C UINT16 ONE 1",
            "set 1109 STR32 ONE \"Bayer\" size 36",
            "set 1149 INT32 ONE 1",
            "set 1106 UINT16 ONE 1",
            "set 1123 FIX32 ONE 102.0000",
            "set 0101 UINT16 ONE 0",
            "set 0100 UINT16 ONE 0",
            "set 1118 FIX32 ONE 300.0000",
            "layout 0.0000 0.0000 8.5000 11.0000 1 1 1",
            "set 8035 BOOL ONE 1",
            "set 1046 UINT16 ONE 0",
            "set 1049 UINT16 ONE 1",
            "set 1007 BOOL ONE 0",
            "set 8062 UINT16 ONE 3",
            "set 1150 BOOL ONE 0",
            "set 1158 BOOL ONE 0",
            "set 1151 BOOL ONE 0",
            "set 1159 BOOL ONE 0",
            "set 1134 INT32 ONE -2",
            "set 8036 INT32 ONE 0",
            "set 1106 UINT16 ONE 1",
            "set 1121 FIX32 ONE 180.0000",
            "set 807B BOOL ONE 1",
            "set 1101 FIX32 ONE 500.0000",
            "set 1103 FIX32 ONE 0.0000",
            "set 1002 BOOL ONE 0"};
}

// Grey JPEG through the VRS: quality 80, a long document, overscan, blank-page removal and
// the fixed tone curve as the grey response.
std::vector<std::string> VrsTrace()
{
    // The response entry shows the curve at three points, 0, 128 and 255, with the same value in
    // all three channels.
    return {"set 100B BOOL ONE 0",         "set 0103 UINT16 ONE 2",
            "set 103B BOOL ONE 1",         "set 1002 BOOL ONE 1",
            "set 0001 INT16 ONE -1",       "set 1013 BOOL ONE 1",
            "set 0101 UINT16 ONE 1",       "set 0100 UINT16 ONE 6",
            "set 806C BOOL ONE 1",         "set 1153 INT16 ONE 80",
            "set 1118 FIX32 ONE 300.0000", "set 8067 UINT16 ONE 2",
            "set 808B BOOL ONE 1",         "set 8046 BOOL ONE 1",
            "set 8087 BOOL ONE 0",         "layout 0.0000 0.0000 8.5000 20.0000 1 1 1",
            "set 8035 BOOL ONE 0",         "set 1046 UINT16 ARRAY []",
            "set 1150 BOOL ONE 1",         "set 1158 BOOL ONE 1",
            "set 1151 BOOL ONE 0",         "set 1159 BOOL ONE 0",
            "set 1134 INT32 ONE -1",       "set 8036 INT32 ONE 0",
            "set 1106 UINT16 ONE 3",       "set 1121 FIX32 ONE 0.0000",
            "set 1101 FIX32 ONE 0.0000",   "set 1103 FIX32 ONE 0.0000",
            "set 114A UINT16 ONE 1",       "grayresponse 0:64,64,64 128:189,189,189 255:255,255,255",
            "set 1002 BOOL ONE 1"};
}

class ConfigTraceTest : public WrapperTest, public testing::WithParamInterface<TraceCase> {};

TEST_P(ConfigTraceTest, SendsTheSettingsInOrder)
{
    // Config rewrites the record it is given, while the parameter is constant and shared, so the
    // test works on a copy.
    _AKSCANINFO info = GetParam().info;
    ASSERT_EQ(Configure(info, GetParam().options), AKHARDWARE_STATUS_OK);
    EXPECT_EQ(Script().trace, GetParam().trace);
}

INSTANTIATE_TEST_SUITE_P(Scans, ConfigTraceTest,
                         testing::Values(TraceCase{"ColourDuplexFeeder", LetterPage(), nullptr, ColourTrace()},
                                         TraceCase{"BlackAndWhiteFlatbedHalftone", BlackAndWhiteFlatbed(),
                                                   "BDR=3 Despeckle=1 RotateImage=2 ColorDropout=2", HalftoneTrace()},
                                         TraceCase{"GreyThroughVrs", GreyThroughVrs(), "AutoCrop=1", VrsTrace()}),
                         [](const testing::TestParamInfo<TraceCase>& info) { return std::string(info.param.name); });

struct ResolutionCase {
    LONG wanted;
    const char* set;
};

class ResolutionFallbackTest : public WrapperTest, public testing::WithParamInterface<ResolutionCase> {};

// With 200, 300 and 600 on offer, 250 goes up to 300. Nothing lies above 700, so it drops to 600,
// while 600 itself is kept.
TEST_P(ResolutionFallbackTest, SetsTheNextOfferedResolutionAboveElseBelow)
{
    FakeCapability resolutions{TWTY_FIX32, TWON_ENUMERATION, {Fix(200), Fix(300), Fix(600)}};
    // The offered values are also the only ones the source accepts, so a wanted value outside the
    // list cannot simply be set.
    resolutions.accepted = resolutions.items;
    Script().caps[ICAP_XRESOLUTION] = resolutions;
    _AKSCANINFO info = LetterPage();
    info.Xresolution = GetParam().wanted;
    ASSERT_EQ(Configure(info), AKHARDWARE_STATUS_OK);
    // Only the last setting counts, as an attempt with the wanted value may stand before it in the
    // trace.
    EXPECT_EQ(TraceOf("set 1118").back(), GetParam().set);
}

INSTANTIATE_TEST_SUITE_P(Offers, ResolutionFallbackTest,
                         testing::Values(ResolutionCase{250, "set 1118 FIX32 ONE 300.0000"},
                                         ResolutionCase{700, "set 1118 FIX32 ONE 600.0000"},
                                         ResolutionCase{100, "set 1118 FIX32 ONE 200.0000"},
                                         ResolutionCase{600, "set 1118 FIX32 ONE 600.0000"}));

struct BrightnessCase {
    std::int64_t current;
    const char* set;
};

class DynamicThresholdBrightnessTest : public WrapperTest, public testing::WithParamInterface<BrightnessCase> {};

// Intensity 75 is half of the way from 50 to 100, so the brightness moves half of the way from its
// current value to 1000: from 0 to 500, from 200 to 600 and from -200 to 400.
TEST_P(DynamicThresholdBrightnessTest, MovesTheSourcesBrightnessTowardTheIntensity)
{
    Script().caps[ICAP_BRIGHTNESS] = FakeCapability{TWTY_FIX32, TWON_ONEVALUE, {Fix(GetParam().current)}};
    Script().caps[ICAP_CONTRAST] = FakeCapability{TWTY_FIX32, TWON_ONEVALUE, {0}};
    _AKSCANINFO info = BlackAndWhiteFlatbed();
    info.Intensity = 75;
    ASSERT_EQ(Configure(info, "BDR=2"), AKHARDWARE_STATUS_OK);
    // Comparing with a list of one also proves that the brightness is set just once.
    EXPECT_EQ(TraceOf("set 1101"), std::vector<std::string>{GetParam().set});
    EXPECT_TRUE(TraceOf("set 1123").empty()) << "no threshold with dynamic threshold";
}

INSTANTIATE_TEST_SUITE_P(Brightness, DynamicThresholdBrightnessTest,
                         testing::Values(BrightnessCase{0, "set 1101 FIX32 ONE 500.0000"},
                                         BrightnessCase{200, "set 1101 FIX32 ONE 600.0000"},
                                         BrightnessCase{-200, "set 1101 FIX32 ONE 400.0000"}));

TEST_F(WrapperTest, HalftoneReductionNamesItsPattern)
{
    // Both option values select the same reduction, code 112C with 1, and differ only in the
    // pattern name sent with 1109.
    for (const auto& [options, pattern] : {std::pair{"BDR=3", "\"Bayer\""}, std::pair{"BDR=4", "\"Halftone\""}}) {
        _AKSCANINFO info = BlackAndWhiteFlatbed();
        ASSERT_EQ(Configure(info, options), AKHARDWARE_STATUS_OK);
        EXPECT_EQ(TraceOf("set 112C"), std::vector<std::string>{"set 112C UINT16 ONE 1"});
        EXPECT_EQ(TraceOf("set 1109"),
                  std::vector<std::string>{std::string("set 1109 STR32 ONE ") + pattern + " size 36"});
        m_wrap.Uninitialize();
    }
}

TEST_F(WrapperTest, TheFrameGoesOutInTheSourcesUnitsAndTheWindowBecomesOriginBased)
{
    _AKSCANINFO info = LetterPage();
    // The last two numbers are the right and bottom edges on the way in. 2650 - 100 and 3500 - 200
    // give 2550 by 3300, and Config writes those back as extents from an origin of 0.
    info.Window = {100, 200, 2650, 3500};
    ASSERT_EQ(Configure(info), AKHARDWARE_STATUS_OK);
    EXPECT_EQ(TraceOf("layout"), std::vector<std::string>{"layout 0.0000 0.0000 8.5000 11.0000 1 1 1"});
    EXPECT_EQ(info.Window.xPos, 0);
    EXPECT_EQ(info.Window.yPos, 0);
    EXPECT_EQ(info.Window.xExtent, 2550);
    EXPECT_EQ(info.Window.yExtent, 3300);
    // The 7650 bytes of a line are rounded up to the next multiple of four.
    EXPECT_EQ(info.WidthBytes, 7652);

    m_wrap.Uninitialize();
    // The source offers no inches here, and of the two units left the wrapper must take
    // centimetres, not pixels.
    FakeCapability units{TWTY_UINT16, TWON_ENUMERATION, {TWUN_PIXELS, TWUN_CENTIMETERS}};
    units.accepted = {TWUN_PIXELS, TWUN_CENTIMETERS};
    Script().caps[ICAP_UNITS] = units;
    // The fixture's 14 inches expressed in centimetres, to match the new unit.
    Script().caps[ICAP_PHYSICALHEIGHT] = FakeCapability{TWTY_FIX32, TWON_ONEVALUE, {Fix(35.56)}};
    // The first Config has changed the window and the line width, so the second needs a fresh
    // record.
    info = LetterPage();
    ASSERT_EQ(Configure(info), AKHARDWARE_STATUS_OK);
    // 8.5 and 11 inches times 2.54 give 21.59 and 27.94. The resolution is divided instead: 300 /
    // 2.54 is 118.1102 dots per centimetre.
    EXPECT_EQ(TraceOf("layout"), std::vector<std::string>{"layout 0.0000 0.0000 21.5900 27.9400 1 1 1"});
    EXPECT_EQ(TraceOf("set 1118"), std::vector<std::string>{"set 1118 FIX32 ONE 118.1102"});
}

TEST_F(WrapperTest, AWindowBelowTheSourcesMinimumIsWidened)
{
    Script().caps[ICAP_MINIMUMWIDTH] = FakeCapability{TWTY_FIX32, TWON_ONEVALUE, {Fix(2)}};
    Script().caps[ICAP_MINIMUMHEIGHT] = FakeCapability{TWTY_FIX32, TWON_ONEVALUE, {Fix(1)}};
    _AKSCANINFO info = LetterPage();
    // 300 by 150 pixels, which is 1 by 0.5 inch at 300 dpi and so below both minimums.
    info.Window = {30, 40, 330, 190};
    ASSERT_EQ(Configure(info), AKHARDWARE_STATUS_OK);
    // The minimum of 2 by 1 inches becomes 600 by 300 pixels, and 600 x 3 is 1800 bytes, already a
    // multiple of four.
    EXPECT_EQ(info.WidthPixels, 600);
    EXPECT_EQ(info.WidthBytes, 1800);
    EXPECT_EQ(info.Lines, 300);
    EXPECT_EQ(TraceOf("layout"), std::vector<std::string>{"layout 0.0000 0.0000 2.0000 1.0000 1 1 1"});
}

TEST_F(WrapperTest, AFailureOfARequiredCapabilityEndsConfigWithItsStatus)
{
    Script().caps[CAP_XFERCOUNT].setFailure = TWCC_PAPERJAM;
    _AKSCANINFO info = LetterPage();
    EXPECT_EQ(Configure(info), AKHARDWARE_STATUS_PAPERJAM);
    // The failing setting is the last entry, so Config sent nothing after it.
    EXPECT_EQ(Script().trace.back(), "set 0001 INT16 ONE -1");
    // An optional one is passed over; one that throws ends Config.
    m_wrap.Uninitialize();
    // The script outlives the wrapper's session, so the earlier failure has to be cleared by hand.
    Script().caps[CAP_XFERCOUNT].setFailure = 0;
    Script().caps[0x8035].setFailure = TWCC_CAPUNSUPPORTED;
    info = LetterPage();
    EXPECT_EQ(Configure(info), AKHARDWARE_STATUS_OK);
    m_wrap.Uninitialize();
    Script().caps[0x8035].throwOnAccess = true;
    info = LetterPage();
    EXPECT_EQ(Configure(info), AKHARDWARE_STATUS_FAIL);
}

TEST_F(WrapperTest, SourceSettingsAreReadBackIntoTheRecord)
{
    _AKSCANINFO info = LetterPage();
    ASSERT_EQ(m_wrap.Initialize(&info, Path()), AKHARDWARE_STATUS_OK);
    // Tells rounding from cutting off: 199.6 must be read back as 200, not 199.
    Script().caps[ICAP_XRESOLUTION] = FakeCapability{TWTY_FIX32, TWON_ONEVALUE, {Fix(199.6)}};
    Script().caps[ICAP_PIXELTYPE] = FakeCapability{TWTY_UINT16, TWON_ONEVALUE, {TWPT_GRAY}};
    Script().caps[CAP_FEEDERLOADED] = FakeCapability{TWTY_BOOL, TWON_ONEVALUE, {1}};
    // The source reports duplex as off, while the marker put in Value asks for it. The checks
    // below therefore expect one setting that turns it on and a record that says duplex.
    Script().caps[CAP_DUPLEXENABLED] = FakeCapability{TWTY_BOOL, TWON_ONEVALUE, {0}};
    Script().caps[CAP_DOUBLEFEEDDETECTION] = FakeCapability{TWTY_UINT16, TWON_ONEVALUE, {TWDF_ULTRASONIC}};
    Script().caps[0x8050] = FakeCapability{TWTY_UINT16, TWON_ONEVALUE, {3}};
    info.DataType = AKSCANMODE_DSDATA;
    info.Value = kCustomDataDuplexMarker;
    // For this call Negative carries the size of the custom data and Mirror its memory handle.
    info.Negative = 16;
    const HGLOBAL custom = GlobalAlloc(GHND, 16);
    info.Mirror = FieldFromPointer(custom);
    Script().trace.clear();
    ASSERT_EQ(m_wrap.ConfigDSData(&info), AKHARDWARE_STATUS_OK);
    // The handle still belongs to the caller after ConfigDSData, so the test frees it.
    GlobalFree(custom);
    // The custom data has to reach the source before its settings are read, or the record would
    // describe the state from before.
    EXPECT_EQ(Script().trace.front(), "customdata 16");
    EXPECT_EQ(info.Value, 0);
    EXPECT_EQ(info.Xresolution, 200);
    EXPECT_EQ(info.PixelBits, 8);
    EXPECT_EQ(info.ScanHardware, AKSCANHRDW_ADF);
    EXPECT_EQ(TraceOf("set 1013"), std::vector<std::string>{"set 1013 BOOL ONE 1"});
    EXPECT_EQ(info.Duplex, 1);
    // Comparing with the full mask demands both bits; a test for non-zero would pass with only one
    // of them set.
    EXPECT_EQ(info.AutoBack & 0x4100, 0x4100);
    EXPECT_EQ(info.Compression & 1, 0);
}

}  // namespace
