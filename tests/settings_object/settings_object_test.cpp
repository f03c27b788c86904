// The settings object's life: before and after Init, its own copies of the
// scanner's blocks, the process's identity cache, the timeout setters and
// Reset.
#include <thread>

#include "driver/settings/scanner_identity_cache.h"
#include "tests/settings_object/settings_fixture.h"

namespace settingstest {
namespace {

using SettingsObject = SettingsTest;

// Without Init the getters hand out null, and UpdateCurrent fails before it reaches the
// conversion, so the counter stays at zero. Init then brings both documents in one go.
TEST_F(SettingsObject, HasNoDocumentsUntilInitThenTheSupportedAndCurrentSettings)
{
    TestSettings settings;
    EXPECT_FALSE(settings.IsDeviceInfoValid());
    EXPECT_TRUE(OwnedText(settings.GetSupported()).IsNull());
    EXPECT_TRUE(OwnedText(settings.GetCurrent()).IsNull());
    EXPECT_FALSE(settings.UpdateCurrent());
    EXPECT_EQ(settings.conversions, 0);

    ASSERT_TRUE(settings.InitWith());
    EXPECT_TRUE(settings.IsDeviceInfoValid());
    OwnedText supported(settings.GetSupported());
    ASSERT_FALSE(supported.IsNull());
    Document supportedDocument(supported.Text());
    EXPECT_EQ(supportedDocument.Count(u"/Scanner[@Name=\"Stravo J82 Scanner\"]"), 1);
    EXPECT_EQ(supportedDocument.Count(u"/Scanner/Buttons"), 1);

    OwnedText current(settings.GetCurrent());
    ASSERT_FALSE(current.IsNull());
    Document currentDocument(current.Text());
    EXPECT_EQ(currentDocument.Count(u"/Scanner"), 1);
    // The supported document has a Buttons element and the current one has none, so the conversion
    // leaves it out.
    EXPECT_EQ(currentDocument.Count(u"/Scanner/Buttons"), 0);
    // Counted after GetCurrent: the single conversion belongs to Init, and the getter hands out
    // what is already stored.
    EXPECT_EQ(settings.conversions, 1);

    // Each call hands out a copy of its own.
    OwnedText again(settings.GetCurrent());
    EXPECT_EQ(again.Text(), current.Text());

    EXPECT_EQ(settings.DriverVersion(), u"1.0.0.1");
    EXPECT_EQ(settings.TWAINDSVersion(), u"2.0.0.1");
    EXPECT_FALSE(settings.HasTwoSourceTypes());
    EXPECT_TRUE(m_log->Contains(u"EngineInq.ProductQualifier = 0x6,  EngineNVMData.BornDay = 28"));
}

TEST_F(SettingsObject, InitFailsWithoutTheScannersIdentityOrBirthDate)
{
    // Each pair spoils one block and leaves the other good, a zero in the inquiry first and a zero
    // birth day second, so either one alone must stop Init.
    for (const auto& [inquiry, nvram] :
         {std::pair{ScannerInquiry(0), ScannerNVRAM()}, std::pair{ScannerInquiry(), ScannerNVRAM(0)}}) {
        TestSettings settings;
        EXPECT_FALSE(settings.InitWith(inquiry, nvram));
        // Reset got as far as UpdateCurrent here, yet the supported document is withheld as well
        // as the current one.
        EXPECT_TRUE(OwnedText(settings.GetSupported()).IsNull());
        EXPECT_TRUE(OwnedText(settings.GetCurrent()).IsNull());
        // The failure climbs from UpdateCurrent through Reset to Init, and both callers log their
        // own line.
        EXPECT_TRUE(LoggedError(u"Reset failed because UpdateCurrent() failed"));
        EXPECT_TRUE(LoggedError(u"Init failed because Reset() failed"));
    }
}

TEST_F(SettingsObject, ResetFailsWhenTheResourceIsMissing)
{
    TestSettings settings;
    // The resource has to be chosen before InitWith, because the Reset inside Init is what loads
    // it.
    SetSupportedSettingsResource(999);
    EXPECT_FALSE(settings.InitWith());
    EXPECT_TRUE(
        LoggedError(u"Reset failed because CPYRBaseLLD::GetXMLfromResources(IDR_XML_SUPPORTED_SETTINGS) failed"));
    EXPECT_TRUE(OwnedText(settings.GetCurrent()).IsNull());
}

TEST_F(SettingsObject, ResetFailsOnADocumentSourceWithoutType)
{
    TestSettings settings;
    SetSupportedSettingsResource(902);
    EXPECT_FALSE(settings.InitWith());
    // This resource loads but does not parse. The message goes on after the dash with a varying
    // reason, so its beginning alone is compared, and the zero counter shows that Reset stopped
    // before the conversion.
    EXPECT_TRUE(LoggedErrorStartingWith(u"Reset failed because cannot parse IDR_XML_SUPPORTED_SETTINGS - "));
    EXPECT_EQ(settings.conversions, 0);
}

TEST_F(SettingsObject, EachObjectKeepsItsOwnScannerBlocks)
{
    // The two scanners differ in the letter and in the birth day, so a block shared between the
    // objects would show up as a mismatch in either comparison.
    const EngineInquiryData firstInquiry = ScannerInquiry(6, 'A');
    const EngineNVRAMData firstNVRAM = ScannerNVRAM(28);
    const EngineInquiryData secondInquiry = ScannerInquiry(6, 'B');
    const EngineNVRAMData secondNVRAM = ScannerNVRAM(3);

    TestSettings first;
    ASSERT_TRUE(first.InitWith(firstInquiry, firstNVRAM));
    TestSettings second;
    ASSERT_TRUE(second.InitWith(secondInquiry, secondNVRAM));

    // The first object is compared after the second one's Init: with shared storage it would now
    // hold the letter B and day 3.
    EXPECT_EQ(first.InquiryData(), firstInquiry);
    EXPECT_EQ(first.NVRAMData(), firstNVRAM);
    EXPECT_EQ(second.InquiryData(), secondInquiry);
    EXPECT_EQ(second.NVRAMData(), secondNVRAM);

    // The cache that a shared-mode open reads holds the last successful Init.
    EngineInquiryData cachedInquiry;
    EngineNVRAMData cachedNVRAM;
    ASSERT_TRUE(GetCachedScannerIdentity(cachedInquiry, cachedNVRAM));
    EXPECT_TRUE(IsScannerIdentityCached());
    EXPECT_EQ(cachedInquiry, secondInquiry);
    EXPECT_EQ(cachedNVRAM, secondNVRAM);

    // A third object whose Init fails changes neither the others nor the
    // cache.
    TestSettings third;
    EXPECT_FALSE(third.InitWith(ScannerInquiry(0), ScannerNVRAM(0)));
    EXPECT_TRUE(first.IsDeviceInfoValid());
    EXPECT_FALSE(OwnedText(first.GetSupported()).IsNull());
    // The first object can still convert after the third one's failure, since its own blocks are
    // intact.
    EXPECT_TRUE(first.UpdateCurrent());
    ASSERT_TRUE(GetCachedScannerIdentity(cachedInquiry, cachedNVRAM));
    EXPECT_EQ(cachedInquiry, secondInquiry);

    // The timeouts land in the object's own NVRAM copy only.
    first.SetSleepTimeout(30);
    first.SetOffTimeout(240);
    first.SetERPTimeout(0x1234);
    EXPECT_EQ(first.NVRAMData().Get(NVRAMField::PowerSavingTime), 30);
    EXPECT_EQ(first.NVRAMData().Get(NVRAMField::PowerOffTime), 240);
    EXPECT_EQ(first.NVRAMData().Get(NVRAMField::ERPTime), 0x1234);
    EXPECT_EQ(second.NVRAMData(), secondNVRAM);
    ASSERT_TRUE(GetCachedScannerIdentity(cachedInquiry, cachedNVRAM));
    EXPECT_EQ(cachedNVRAM, secondNVRAM);
}

TEST(ScannerIdentityCache, KeepsBlocksAndFlagTogetherAcrossThreads)
{
    const EngineInquiryData inquiries[2] = {ScannerInquiry(6, 'A'), ScannerInquiry(6, 'B')};
    const EngineNVRAMData nvrams[2] = {ScannerNVRAM(1), ScannerNVRAM(2)};
    // The cache is filled before the writers start, because the reader below demands a hit on its
    // first pass, when neither thread may have run yet.
    CacheScannerIdentity(inquiries[0], nvrams[0]);
    std::thread writers[2];
    for (int w = 0; w < 2; ++w) {
        // The index is captured by value, since the loop changes it while the thread may still be
        // starting.
        writers[w] = std::thread([&, w] {
            for (int i = 0; i < 500; ++i) CacheScannerIdentity(inquiries[w], nvrams[w]);
        });
    }
    for (int i = 0; i < 500; ++i) {
        EngineInquiryData inquiry;
        EngineNVRAMData nvram;
        ASSERT_TRUE(GetCachedScannerIdentity(inquiry, nvram));
        // Never the identity of one scanner with the NVRAM of the other.
        const int which = inquiry == inquiries[0] ? 0 : 1;
        // The inquiry picks which pair to expect. One mixed from both scanners equals neither,
        // falls to index 1 and fails here, while a whole inquiry with the wrong NVRAM fails on the
        // next line.
        EXPECT_EQ(inquiry, inquiries[which]);
        EXPECT_EQ(nvram, nvrams[which]);
    }
    for (auto& writer : writers) writer.join();
    EXPECT_TRUE(IsScannerIdentityCached());
}

TEST_F(SettingsObject, ResetReturnsToTheResourcesDefaults)
{
    TestSettings settings;
    ASSERT_TRUE(settings.InitWith());
    OwnedText initial(settings.GetCurrent());

    // The test edits the object's own supported document, moving the ADF default from 300 to 600.
    // Each SetContext selects the value that the following attribute call changes, so the calls
    // must stay in pairs.
    MSXML6StoreBSTR& supported = settings.Supported();
    ASSERT_TRUE(supported.SetContext(u"//Item[@ID=\"ADF\"]//Resolutions/Enum/Value[.=\"300\"]"));
    ASSERT_TRUE(supported.RemoveAttribute(u"IsCurrent"));
    ASSERT_TRUE(supported.SetContext(u"//Item[@ID=\"ADF\"]//Resolutions/Enum/Value[.=\"600\"]"));
    ASSERT_TRUE(supported.SetAttribute(u"IsCurrent", u"true"));
    // The edit reaches the current document through this conversion.
    ASSERT_TRUE(settings.UpdateCurrent());
    EXPECT_NE(OwnedText(settings.GetCurrent()).Text(), initial.Text());

    ASSERT_TRUE(settings.Reset());
    EXPECT_EQ(OwnedText(settings.GetCurrent()).Text(), initial.Text());
    Document supportedAgain(OwnedText(settings.GetSupported()).Text());
    // The path covers the resolution lists of the whole document, so an ADF list still marked at
    // 600 would be missing from the six.
    EXPECT_EQ(supportedAgain.Count(u"//Resolutions/Enum/Value[@IsCurrent=\"true\"][.=\"300\"]"), 6);
}

}  // namespace
}  // namespace settingstest
