// The window resource 110 gives a J82: one front set whose duplex window
// covers both sides, with the reference values of every field.
#include "tests/common/j82_model/j82_settings_harness.h"

namespace {

using namespace WindowField;
using j82test::J82Settings;

class DefaultWindow : public testing::Test {
protected:
    j82test::RecordedSettingsLog m_log;
};

TEST_F(DefaultWindow, HoldsTheReferenceValues)
{
    J82Settings settings;
    ASSERT_TRUE(settings.InitWith());
    const WindowDescriptor& w = *settings.GetWindowDescription();
    EXPECT_EQ(&w, &settings.FrontWindow());

    EXPECT_EQ(w.Get(Identify), 0);
    EXPECT_EQ(w.Get(SetCapEx1), 0x90);  // continuous, duplex
    EXPECT_EQ(w.Get(PagesPerJob), 0);
    EXPECT_EQ(w.Get(ImageComp), 5);
    EXPECT_EQ(w.Get(BitsPerChannel), 8);
    EXPECT_EQ(w.Get(HalftoneNum), 127);
    EXPECT_EQ(w.Get(XRes), 300);
    EXPECT_EQ(w.Get(YRes), 300);
    EXPECT_EQ(w.Get(XStart), 84u);  // (2592 x 4 - 10200) / 2
    EXPECT_EQ(w.Get(YStart), 0u);
    EXPECT_EQ(w.Get(Width), 10200u);
    EXPECT_EQ(LineCountOf(w), 6608u);  // 2 x 3300 up to a multiple of 16
    EXPECT_EQ(w.Get(Length), 13216u);  // 6608 x 1200 / 300 / 2
    EXPECT_EQ(w.Get(RequestedLines), 3300u);
    EXPECT_EQ(BytesPerLineOf(w), 7650u);
    EXPECT_EQ(w.Get(JPEGQuality), 75);
    EXPECT_EQ(w.Get(CompressType), 2);
    EXPECT_EQ(w.Get(CompressArg), 2);
    EXPECT_EQ(w.Get(FixedLengthMark), 0);
    EXPECT_EQ(w.Get(MFDenable), 0x08);  // detection off, stop and continue
    EXPECT_EQ(w.Get(MFDlevel), 0);
    EXPECT_EQ(w.Get(ADF), 0xE0);
    EXPECT_EQ(w.Get(RIF), 0x03);
    EXPECT_EQ(w.Get(Threshold), 128);
    EXPECT_EQ(w.Get(Brightness), 0);
    EXPECT_EQ(w.Get(Contrast), 0);
    EXPECT_EQ(w.Get(Highlight), 255);
    EXPECT_EQ(w.Get(Shadow), 0);
    EXPECT_EQ(w.Get(RExposure), 100);
    EXPECT_EQ(w.Get(GExposure), 100);
    EXPECT_EQ(w.Get(BExposure), 100);
    EXPECT_EQ(w.Get(VendorSP), 0xFF);
    EXPECT_EQ(w.Get(VSPLength), 29);
    EXPECT_EQ(w.Get(PaperHandlingFlags), 0u);
    EXPECT_EQ(w.Get(CropDeskew), 0);
    EXPECT_EQ(w.Get(BlankPageThreshold), 0);

    EXPECT_FALSE(settings.IsBackSetValid());
    EXPECT_FALSE(settings.IsThirdSetValid());
    EXPECT_EQ(settings.GetImageSourceID(), u"ADF");
    EXPECT_EQ(settings.TruncationInUse(), (CScannerSettings_Engine::TruncationPair{0, 0}));
    EXPECT_FALSE(settings.IsFlatbedSource());
}

// The multi-byte fields are little-endian in the record, odd offsets too.
TEST_F(DefaultWindow, KeepsItsFieldsLittleEndianInMemory)
{
    J82Settings settings;
    ASSERT_TRUE(settings.InitWith());
    const auto& b = settings.FrontWindow().bytes;
    EXPECT_EQ(b[2], 0x2C);  // XRes 300
    EXPECT_EQ(b[3], 0x01);
    EXPECT_EQ(b[14], 0xD8);  // Width 10200 = 0x27D8
    EXPECT_EQ(b[15], 0x27);
    EXPECT_EQ(b[16], 0x00);
    EXPECT_EQ(b[27], 0x7F);  // HalftoneNum 127 at the odd offset 27
    EXPECT_EQ(b[28], 0x00);
    EXPECT_EQ(b[45], 0xE2);  // PixelNum 7650 = 0x1DE2
    EXPECT_EQ(b[46], 0x1D);
    EXPECT_EQ(b[47], 0xD0);  // LineNum 6608 = 0x19D0
    EXPECT_EQ(b[48], 0x19);
    EXPECT_EQ(b[51], 100);  // RExposure
    EXPECT_EQ(b[52], 0);
    EXPECT_EQ(b[143], 0xE4);  // requested lines 3300 = 0x0CE4
    EXPECT_EQ(b[144], 0x0C);
}

// The identity tables of the resource through the neutral tone curve,
// clipped at the stream's white level 235.
TEST_F(DefaultWindow, CarriesTheTablesAndMatrixOfTheStream)
{
    J82Settings settings;
    ASSERT_TRUE(settings.InitWith());
    const GammaTableView view = settings.GetGammaTable();
    ASSERT_EQ(view.size, 512u);  // two-byte entries on this engine
    for (BYTE* table : {view.red, view.green, view.blue}) {
        for (int i = 0; i < 256; ++i) {
            ASSERT_EQ(table[2 * i], 0x00) << i;
            ASSERT_EQ(table[2 * i + 1], i <= 235 ? i : 255) << i;
        }
    }
    EXPECT_EQ(settings.GetMartix(), (ColourMatrix{0x400, 0, 0, 0, 0x400, 0, 0, 0, 0x400}));
}

TEST_F(DefaultWindow, HasNoStopAndContinueWithoutTheDoubleFeedButtons)
{
    EngineInquiryData inquiry = j82test::J82Inquiry();
    inquiry.Set(InquiryField::AbilityEx8, 0x00);
    J82Settings settings;
    ASSERT_TRUE(settings.InitWith(inquiry));
    EXPECT_EQ(settings.FrontWindow().Get(MFDenable), 0);
}

}  // namespace
