// The J82's own rules: the double-feed buttons it may lack, Mono streams
// scanned as gray with a host-side threshold, and its changes to the window.
#include "driver/settings/j82_window_rules.h"
#include "tests/model_merge/merge_fixture.h"

namespace mergetest {
namespace {

using namespace WindowField;

// Ends at Value without a predicate so that each test can append its own conditions.
constexpr char16_t kAction[] = u"//Item[@ID=\"Ultrasonic\"]/Action/Enum/Value";

EngineInquiryData WithoutDoubleFeedButtons()
{
    EngineInquiryData inquiry = J82Inquiry();
    // 0x7F has the top bit clear and the other seven set; the test below expects Button7 and
    // Button8 to go with this value.
    inquiry.Set(InquiryField::AbilityEx8, 0x7F);
    return inquiry;
}

TEST_F(Merge, WithoutTheDoubleFeedButtonsTheyGoAndTheSensorStops)
{
    ASSERT_TRUE(m_settings.InitWith(WithoutDoubleFeedButtons()));
    EXPECT_EQ(CountMatches(Doc(), u"//Buttons/List/Item[@ID=\"Button2\"]"), 1);
    EXPECT_EQ(CountMatches(Doc(), u"//Buttons/List/Item[@ID=\"Button3\"]"), 1);
    EXPECT_EQ(CountMatches(Doc(), u"//Item[@ID=\"Button7\"]"), 0);
    EXPECT_EQ(CountMatches(Doc(), u"//Item[@ID=\"Button8\"]"), 0);
    EXPECT_EQ(CountMatches(
                  Doc(), (std::u16string(kAction) + u"[.=\"Stop\"][@IsCurrent=\"true\"][@IsDefault=\"true\"]").c_str()),
              1);
    // StopAndContinue is the current value when the buttons exist, as the next test shows. Here it
    // must lose both marks, though it may remain in the list as a plain choice.
    EXPECT_EQ(CountMatches(Doc(),
                           (std::u16string(kAction) + u"[.=\"StopAndContinue\"][@IsCurrent or @IsDefault]").c_str()),
              0);
    EXPECT_EQ(m_settings.FrontWindow().Get(MFDenable), 0);
}

TEST_F(Merge, WithTheDoubleFeedButtonsTheResourceStays)
{
    ASSERT_TRUE(m_settings.InitWith());
    EXPECT_EQ(CountMatches(Doc(), u"//Buttons/List/Item"), 4);
    EXPECT_EQ(CountMatches(Doc(), (std::u16string(kAction) + u"[@IsCurrent=\"true\"][.=\"StopAndContinue\"]").c_str()),
              1);
    EXPECT_EQ(m_settings.FrontWindow().Get(MFDenable), 0x08);
}

class MonoAsGray : public Merge {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_settings.InitWith());
        ASSERT_TRUE(SetAttributeOf(Doc(), kColor1, u"IsSet", u"false"));
        ASSERT_TRUE(SetAttributeOf(Doc(), u"//Item[@ID=\"Mono1\"]", u"IsSet", u"true"));
        // Changing IsSet edits just the document; the window follows when UpdateCurrent rebuilds
        // it, so the tests of this class start from a window made for Mono1.
        ASSERT_TRUE(m_settings.UpdateCurrent());
    }
};

TEST_F(MonoAsGray, ScansTheMonoStreamAsGrayJPEG)
{
    const WindowDescriptor& w = m_settings.FrontWindow();
    EXPECT_EQ(w.Get(ImageComp), 2);
    EXPECT_EQ(w.Get(BitsPerChannel), 8);
    EXPECT_EQ(w.Get(HalftoneNum), 0);  // as the line-art window had it
    // The threshold stays in the window although the scan is now gray; the next test finds the
    // same 110 in the metadata.
    EXPECT_EQ(w.Get(Threshold), 110);
    EXPECT_EQ(w.Get(CompressType), 2);
    EXPECT_EQ(w.Get(CompressArg), 4);
    EXPECT_EQ(w.Get(JPEGQuality), 92);
    EXPECT_EQ(w.Get(RIF), 0x03);
    EXPECT_EQ(w.Get(ADF), 0xF0);
    // One byte for each of the 2550 pixels across 8.5 inches at 300 dpi, where one-bit line art
    // would need about an eighth of that.
    EXPECT_EQ(BytesPerLineOf(w), 2550u);
}

TEST_F(MonoAsGray, TellsTheMetadataTheThresholdAndNamesTheGrayStream)
{
    MSXML6StoreBSTR metadata;
    ASSERT_TRUE(metadata.ParseXML(u"<Result><Address/></Result>"));
    // The context at the time of the call decides where the threshold goes, so it is put on
    // Address first. The test then expects it to stand on the root element.
    ASSERT_TRUE(metadata.SetContext(u"/Result/Address"));
    MSXML6StoreBSTR returned;
    ASSERT_TRUE(returned.ParseXML(TakeText(m_settings.GetCurrent(u"ADF", u"Front", metadata)).c_str()));

    EXPECT_EQ(StringAt(returned, u"//Item[@ID=\"Mono1\"]/@IsSet"), u"false");
    EXPECT_EQ(StringAt(returned, u"//Item[@ID=\"Gray1\"]/@IsSet"), u"true");
    // The whole supported document, not the pruned current settings.
    EXPECT_EQ(CountMatches(returned, u"//Limits"), 1);
    EXPECT_EQ(StringAt(metadata, u"/Result/Address/ConvertToBWThreshold"), u"110");
    std::u16string name;
    ASSERT_TRUE(ReadNodeName(metadata, name));
    EXPECT_EQ(name, u"Result");

    // The back image source has no set Mono stream: the current settings.
    MSXML6StoreBSTR untouched;
    ASSERT_TRUE(untouched.ParseXML(u"<Result/>"));
    EXPECT_EQ(TakeText(m_settings.GetCurrent(u"ADF", u"Back", untouched)), TakeText(m_settings.GetCurrent()));
    EXPECT_EQ(CountMatches(untouched, u"//ConvertToBWThreshold"), 0);
}

TEST_F(MonoAsGray, TakesTheCallersNamesAsValuesOnly)
{
    // A name that would end the literal and add to the path selects nothing.
    MSXML6StoreBSTR metadata;
    ASSERT_TRUE(metadata.ParseXML(u"<Result/>"));
    const std::u16string current = TakeText(m_settings.GetCurrent());
    // The names cover single quotes, double quotes and a mix. Pasted between single quotes, the
    // first would give @ID='x' or @ID='ADF', which matches the real source.
    for (const char16_t* id : {u"x' or @ID='ADF", u"x\" or @ID=\"ADF", u"x' or \"1\"=\"1"}) {
        // Each argument is tried with the other one valid, so a failed match on either has to lead
        // to the plain current settings.
        EXPECT_EQ(TakeText(m_settings.GetCurrent(id, u"Front", metadata)), current);
        EXPECT_EQ(TakeText(m_settings.GetCurrent(u"ADF", id, metadata)), current);
    }
    EXPECT_EQ(CountMatches(metadata, u"//ConvertToBWThreshold"), 0);
}

TEST_F(Merge, ReturnsTheCurrentSettingsForAColourStream)
{
    ASSERT_TRUE(m_settings.InitWith());
    MSXML6StoreBSTR metadata;
    ASSERT_TRUE(metadata.ParseXML(u"<Result/>"));
    EXPECT_EQ(TakeText(m_settings.GetCurrent(u"ADF", u"Front", metadata)), TakeText(m_settings.GetCurrent()));
    EXPECT_EQ(CountMatches(metadata, u"//ConvertToBWThreshold"), 0);
}

TEST_F(Merge, ScansAMonoStreamAt200DpiAt300Across)
{
    ASSERT_TRUE(m_settings.InitWith());
    ASSERT_TRUE(SetAttributeOf(Doc(), kColor1, u"IsSet", u"false"));
    ASSERT_TRUE(SetAttributeOf(Doc(), u"//Item[@ID=\"Mono1\"]", u"IsSet", u"true"));
    ASSERT_TRUE(SetCurrentValue(Doc(), u"//Item[@ID=\"Mono1\"]/Resolutions", u"200"));
    ASSERT_TRUE(m_settings.UpdateCurrent());
    const WindowDescriptor& w = m_settings.FrontWindow();
    EXPECT_EQ(w.Get(ImageComp), 2);
    EXPECT_EQ(w.Get(XRes), 300);
    // Only the resolution across is raised; the one down the page keeps the 200 that the document
    // asks for.
    EXPECT_EQ(w.Get(YRes), 200);
    EXPECT_EQ(w.Get(JPEGQuality), 92);
    EXPECT_EQ(BytesPerLineOf(w), 2550u);
}

// The four window rules on windows built for each case.
constexpr DWORD kAlignments[4] = {16, 16, 8, 8};

// Builds a window with a fixed width of 10200 in units of 1/1200 inch, so 300 dpi gives 10200 *
// 300 / 1200 = 2550 pixels. Image compositions 0 and 1 get one bit per channel, the others eight.
WindowDescriptor Window(BYTE imageComp, WORD dpi, std::uint32_t length, std::uint32_t lines, BYTE capabilities)
{
    WindowDescriptor w;
    w.Set(ImageComp, imageComp);
    w.Set(BitsPerChannel, imageComp == 0 || imageComp == 1 ? 1 : 8);
    w.Set(XRes, dpi);
    w.Set(YRes, dpi);
    w.Set(Width, 10200);
    w.Set(Length, length);
    w.Set(SetCapEx1, capabilities);
    // The line count is stored independently of Length, which lets the open-length cases combine a
    // Length of 0 with a large count.
    SetLineCount(w, lines);
    return w;
}

EngineInquiryData BoundedInquiry()
{
    // Line widths are rounded up to these bounds: 2550 pixels become 2552 under 8 or 4, but 2560
    // under 32.
    EngineInquiryData inquiry = J82Inquiry();
    inquiry.Set(InquiryField::ColorPixelBound, 8);
    inquiry.Set(InquiryField::GrayPixelBound, 4);
    inquiry.Set(InquiryField::LineartPixelBound, 32);
    return inquiry;
}

TEST(J82WindowRules, TurnLineArtIntoGrayJPEG)
{
    for (bool fixedLength : {false, true}) {
        WindowDescriptor w = Window(0, 300, 13200, 3300, 0x80);
        // The mark selects the compression type, 3 when set and 2 when not, and is expected to be
        // 0 afterwards in both runs.
        w.Set(FixedLengthMark, fixedLength ? 1 : 0);
        // Threshold, RIF and ADF get distinct values so that the last checks can show the rules
        // leave them alone.
        w.Set(Threshold, 90);
        w.Set(RIF, 0x83);
        w.Set(ADF, 0xC8);
        LONG first = 0, second = 0;
        ApplyJ82WindowRules(w, first, second, BoundedInquiry(), kAlignments, 92);
        EXPECT_EQ(w.Get(ImageComp), 2);
        EXPECT_EQ(w.Get(BitsPerChannel), 8);
        EXPECT_EQ(w.Get(CompressArg), 4);
        EXPECT_EQ(w.Get(JPEGQuality), 92);
        EXPECT_EQ(w.Get(CompressType), fixedLength ? 3 : 2);
        EXPECT_EQ(w.Get(FixedLengthMark), 0);
        EXPECT_EQ(BytesPerLineOf(w), 2552u);  // 2550 up to the gray bound 4
        EXPECT_EQ(w.Get(Threshold), 90);
        EXPECT_EQ(w.Get(RIF), 0x83);
        EXPECT_EQ(w.Get(ADF), 0xC8);
    }
}

TEST(J82WindowRules, MakeLongPagesJPEG)
{
    struct Case {
        BYTE imageComp;
        std::uint32_t length;
        BYTE compressType, compressArg, quality;
    };
    // The limit is exclusive: a Length of 17601 switches to JPEG, while 17600 leaves all three
    // compression fields at 0. The sampling byte depends on the kind, 3 for composition 5 and 4
    // for gray.
    const Case cases[] = {
        {5, 17601, 2, 3, 92},
        {2, 17601, 2, 4, 92},
        {5, 17600, 0, 0, 0},
        // Dithered line art keeps its sampling byte.
        {1, 17601, 2, 0, 92},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int{c.imageComp} << " " << c.length);
        WindowDescriptor w = Window(c.imageComp, 300, c.length, 100, 0x00);
        LONG first = 0, second = 0;
        ApplyJ82WindowRules(w, first, second, J82Inquiry(), kAlignments, 92);
        EXPECT_EQ(w.Get(CompressType), c.compressType);
        EXPECT_EQ(w.Get(CompressArg), c.compressArg);
        EXPECT_EQ(w.Get(JPEGQuality), c.quality);
    }
}

TEST(J82WindowRules, ScanAt300AcrossFor200Dpi)
{
    struct Case {
        BYTE imageComp;
        std::uint32_t bytes;
    };
    // 8500 / 1000 inch at 300 dpi is 2550 pixels, up to the kind's bound.
    for (const Case& c : {Case{5, 2552 * 3}, Case{2, 2552}, Case{1, 2560 / 8}}) {
        // Expected bytes per line are 2552 * 3 = 7656 for composition 5, 2552 for gray, and 2560 /
        // 8 = 320 for one-bit data, whose bound is 32 pixels.
        WindowDescriptor w = Window(c.imageComp, 200, 13200, 2200, 0x00);
        LONG first = 0, second = 0;
        ApplyJ82WindowRules(w, first, second, BoundedInquiry(), kAlignments, 92);
        EXPECT_EQ(w.Get(XRes), 300) << int{c.imageComp};
        EXPECT_EQ(w.Get(YRes), 200);
        EXPECT_EQ(BytesPerLineOf(w), c.bytes) << int{c.imageComp};
    }
}

TEST(J82WindowRules, CutAnOpenLengthToTheLongestScan)
{
    // The limit does not grow with the resolution: 47200 lines at 200 dpi are 236 inches, 65400 at
    // 300 dpi are 218, and 35400 at 600 dpi are 59.
    EXPECT_EQ(J82LongestLinesPerSide(200), 47200);
    EXPECT_EQ(J82LongestLinesPerSide(300), 65400);
    EXPECT_EQ(J82LongestLinesPerSide(600), 35400);
    struct Case {
        const char* what;
        WindowDescriptor window;
        LONG truncation;
        std::uint32_t lines, length;
        // A cut takes both truncation values from 200 to 20; where nothing is cut they keep what
        // they came in with.
        LONG truncationAfter;
    };
    // A Length of 0 marks an open length. For duplex the limit is 2 * 65400 = 130800 lines, which
    // aligned down to 32 is 130784; one side is 65392 lines, so Length becomes 65392 * 1200 / 300
    // = 261568. At 600 dpi, 35400 aligned down to 16 is 35392, giving 70784. The closed case keeps
    // its 35410 lines even though they exceed 35400.
    const Case cases[] = {
        {"simplex 200 dpi JPEG", Window(2, 200, 0, 47201, 0x00), 200, 47200, 283200, 20},
        // Down to twice the duplex non-JPEG alignment, 32.
        {"duplex 300 dpi", Window(5, 300, 0, 2 * 65401, 0x10), 200, 130784, 261568, 20},
        {"simplex 600 dpi, aligned down", Window(5, 600, 0, 35410, 0x00), 200, 35392, 70784, 20},
        {"a closed length is left", Window(5, 600, 70000, 35410, 0x00), 0, 35410, 70000, 0},
        {"within the longest scan", Window(5, 300, 70000, 65400, 0x00), 200, 65400, 70000, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WindowDescriptor w = c.window;
        // Window sets no compression type, so the gray case is turned into JPEG here, before the
        // rules run.
        if (c.window.Get(ImageComp) == 2) w.Set(CompressType, 2);
        LONG first = c.truncation, second = c.truncation;
        ApplyJ82WindowRules(w, first, second, J82Inquiry(), kAlignments, 92);
        EXPECT_EQ(LineCountOf(w), c.lines);
        EXPECT_EQ(w.Get(Length), c.length);
        EXPECT_EQ(first, c.truncationAfter);
        EXPECT_EQ(second, c.truncationAfter);
    }
}

}  // namespace
}  // namespace mergetest
