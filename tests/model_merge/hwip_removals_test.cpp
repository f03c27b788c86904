// What each HWProps.ini switch set to 0 takes out of the supported document.
#include "driver/settings/hwip_removals.h"
#include "tests/model_merge/merge_fixture.h"

namespace mergetest {
namespace {

// Two image sources carrying everything some switch removes.
constexpr char16_t kItemBody[] =
    u"<AutoColor/><DiscardBlankPages/><TransferBlankPages/><AutoCrop/><Straighten/><Despeckle/>"
    u"<ImageEmphasis/><BackgroundRemoval/><SmoothBackground/><WhiteFromPaper/>"
    u"<AutoSeparationCharBrightness/><TextEnhanced/><AutoBrightness/><Blur/><Rotations/><AlternateSides/>"
    u"<Frame><Left OverScan=\"On\">0</Left><Top OverScan=\"Auto\">0</Top><Width OverScan=\"Off\">1</Width></Frame>"
    u"<BitDepthReductions><Enum><Value IsCurrent=\"true\">ErrorDiffusion</Value><Value>Threshold</Value>"
    u"<Value>Bayer</Value></Enum></BitDepthReductions>"
    u"<ImageFilters><Enum><Value IsCurrent=\"true\">Blur</Value><Value>None</Value><Value>Sharpen</Value></Enum>"
    u"</ImageFilters>"
    u"<Filters><Enum><Value IsCurrent=\"true\">Red</Value><Value>None</Value></Enum></Filters>";

// Both items get the same body, so the untouched document holds two of each element to delete, and
// a removal that stops after its first match shows up as a count of 1.
std::u16string EverythingDocument()
{
    return u"<Scanner><Item ID=\"A\">" + std::u16string(kItemBody) + u"</Item><Item ID=\"B\">" +
           std::u16string(kItemBody) + u"</Item></Scanner>";
}

// Ties one switch to its expected effect. A row either deletes elements or narrows one list, and
// an empty narrowed string means there is no list to check.
struct SwitchCase {
    HWIPSwitch which;
    const char16_t* key;
    std::vector<std::u16string> deleted;  // element names, gone everywhere
    std::u16string narrowed;              // the element whose Enum keeps one value
    std::u16string kept;
};

// In the three narrowing rows the kept value is not the one the test document marks as current, so
// the current mark has to move as well as the other values go.
const std::vector<SwitchCase> kSwitches = {
    {HWIPSwitch::ACD, u"HWIP_ACD", {u"AutoColor"}, u"", u""},
    {HWIPSwitch::BDR, u"HWIP_BDR", {}, u"BitDepthReductions", u"Threshold"},
    {HWIPSwitch::Filter, u"HWIP_Filter", {}, u"ImageFilters", u"None"},
    {HWIPSwitch::CropDeskew, u"HWIP_CropDeskew", {u"AutoCrop", u"Straighten"}, u"", u""},
    {HWIPSwitch::Despeckle, u"HWIP_Despeckle", {u"Despeckle"}, u"", u""},
    {HWIPSwitch::IE, u"HWIP_IE", {u"ImageEmphasis"}, u"", u""},
    {HWIPSwitch::RB, u"HWIP_RB", {u"BackgroundRemoval"}, u"", u""},
    {HWIPSwitch::Rotate, u"HWIP_Rotate", {u"Rotations", u"AlternateSides"}, u"", u""},
    {HWIPSwitch::BPD, u"HWIP_BPD", {u"DiscardBlankPages"}, u"", u""},
    {HWIPSwitch::BPD_MODE2, u"HWIP_BPD_MODE2", {u"TransferBlankPages"}, u"", u""},
    {HWIPSwitch::SB, u"HWIP_SB", {u"SmoothBackground"}, u"", u""},
    {HWIPSwitch::ColorDropout, u"HWIP_ColorDropout", {}, u"Filters", u"None"},
    {HWIPSwitch::WFP, u"HWIP_WFP", {u"WhiteFromPaper"}, u"", u""},
    {HWIPSwitch::TextBrightness, u"HWIP_TextBrightness", {u"AutoSeparationCharBrightness"}, u"", u""},
    {HWIPSwitch::TextEnhancement, u"HWIP_TextEnhancement", {u"TextEnhanced"}, u"", u""},
    {HWIPSwitch::Autobrightness, u"HWIP_Autobrightness", {u"AutoBrightness"}, u"", u""},
    {HWIPSwitch::Moire, u"HWIP_Moire", {u"Blur"}, u"", u""},
};

TEST(HWIPRemovals, EachSwitchTakesOutItsOwnAndNothingElse)
{
    // A switch added to the driver without a row in the table fails here instead of going
    // untested.
    ASSERT_EQ(kSwitches.size(), kHWIPSwitchCount);
    const std::u16string everything = EverythingDocument();
    // Never altered, so it supplies the value counts that must survive while some other switch is
    // off.
    MSXML6StoreBSTR untouched;
    ASSERT_TRUE(untouched.ParseXML(everything.c_str()));
    for (const SwitchCase& c : kSwitches) {
        SCOPED_TRACE(std::string(c.key, c.key + std::char_traits<char16_t>::length(c.key)));
        // The enumerator serves as an index into the key array, so this holds the two orders
        // together.
        EXPECT_EQ(kHWIPSwitchKeys[static_cast<std::size_t>(c.which)], std::u16string_view(c.key));
        HWIPSwitches switches;
        // Just this switch is turned off; the checks below depend on the others starting out on.
        switches.Set(c.which, false);
        MSXML6StoreBSTR doc;
        ASSERT_TRUE(doc.ParseXML(everything.c_str()));
        ApplyHWIPRemovals(doc, switches);

        // Each document is checked against all rows: its own must show the removal, the others
        // must find their elements intact.
        for (const SwitchCase& other : kSwitches) {
            // Comparing addresses works because both loops take references into the same vector.
            const bool own = &other == &c;
            for (const std::u16string& name : other.deleted)
                EXPECT_EQ(CountMatches(doc, (u"//" + name).c_str()), own ? 0 : 2)
                    << std::string(name.begin(), name.end());
            if (other.narrowed.empty()) continue;
            const std::u16string values = u"//" + other.narrowed + u"/Enum/Value";
            const int original = CountMatches(untouched, values.c_str());
            // Two means one value left in each item. For the other switches the count stays at 6
            // for BitDepthReductions and ImageFilters (three values in two items) and at 4 for
            // Filters.
            EXPECT_EQ(CountMatches(doc, values.c_str()), own ? 2 : original)
                << std::string(other.narrowed.begin(), other.narrowed.end());
            if (own) {
                // The test document has no IsDefault at all, so the removal has to add that mark
                // to the surviving value.
                EXPECT_EQ(
                    CountMatches(
                        doc,
                        (values + u"[.=\"" + other.kept + u"\"][@IsCurrent=\"true\"][@IsDefault=\"true\"]").c_str()),
                    2);
            }
        }
        // Each frame carries three marks, On, Auto and Off, which makes six over two items; with
        // crop and deskew off one per frame remains.
        const int marks = CountMatches(doc, u"//*[@OverScan]");
        EXPECT_EQ(marks, c.which == HWIPSwitch::CropDeskew ? 2 : 6);  // "Off" stays
    }
}

}  // namespace
}  // namespace mergetest

namespace mergetest {
namespace {

// Every switch off in the installation's file: resource 110 keeps a single
// drop-out and bit-depth choice, and crop and deskew stay off in the window
// even when a document asks for them.
TEST_F(Merge, AppliesTheInstallationsSwitchesAtReset)
{
    std::u16string ini = u"[TWAIN]\r\n";
    for (const char16_t* key : kHWIPSwitchKeys) ini += std::u16string(key) + u"=0\r\n";
    // The settings object already exists at this point, so the switches must be read no earlier
    // than InitWith for the checks to hold.
    WriteHWProps(ini);
    ASSERT_TRUE(m_settings.InitWith());
    MSXML6StoreBSTR& doc = Doc();
    const int filters = CountMatches(doc, u"//Filters");
    EXPECT_EQ(filters, 6);
    // Comparing with the total count of Filters elements leaves no room for one that still offers
    // a second value.
    EXPECT_EQ(CountMatches(
                  doc, u"//Filters/Enum[count(Value) = 1]/Value[.=\"None\"][@IsCurrent=\"true\"][@IsDefault=\"true\"]"),
              filters);
    EXPECT_EQ(CountMatches(doc,
                           u"//Item[@Type=\"Mono\"]//BitDepthReductions/Enum[count(Value) = 1]"
                           u"/Value[.=\"Threshold\"][@IsCurrent=\"true\"][@IsDefault=\"true\"]"),
              2);
    EXPECT_EQ(CountMatches(doc, u"//AutoColor"), 0);

    // Appended after InitWith has made its removals, so the element is present when UpdateCurrent
    // builds the window, and the 0 expected below cannot come from its absence.
    ASSERT_TRUE(AppendXml(doc, kFrontImage,
                          u"<AutoCrop MaxDPI=\"600\"><Enum><Value IsCurrent=\"true\">On</Value></Enum></AutoCrop>"));
    ASSERT_TRUE(
        AppendXml(doc, kFrontImage,
                  u"<Straighten MaxDPI=\"600\"><Enum><Value IsCurrent=\"true\">On</Value></Enum></Straighten>"));
    ASSERT_TRUE(m_settings.UpdateCurrent());
    EXPECT_EQ(m_settings.FrontWindow().Get(WindowField::CropDeskew), 0);
    EXPECT_EQ(m_settings.FrontTruncation(), (CScannerSettings_Engine::TruncationPair{0, 0}));
}

}  // namespace
}  // namespace mergetest
