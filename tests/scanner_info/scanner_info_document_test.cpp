// The information document: its exact framing, the elements that depend on
// the scanner's abilities, and the model's roller-cleaning count.
#include <gtest/gtest.h>

#include "driver/scanner_info_document.h"
#include "tests/common/j82_model/j82_profile.h"

namespace {

// Builds a complete J82 description with none of the optional parts, so each test adds just what
// it checks. The dates, timeouts and counters in the expected texts are not set here: they come
// from the NVRAM image, so a change to that image must be matched in kHead and kCounters.
ScannerInfoSource J82Source()
{
    ScannerInfoSource s;
    s.productName = u"Stravo J82 Scanner";
    s.vendorName = u"Stravo Incorporated";
    // Both IDs come out as four upper-case hex digits, so 0x82 is expected as 0082 and 0x4A82 as
    // 4A82.
    s.productID = 0x82;
    s.vendorID = 0x4A82;
    s.modelName = u"J82";
    s.serialNumber = u"SN1";
    s.firmwareVersion = u"1.23";
    s.driverVersion = u"1, 0, 0, 1";
    s.twainVersion = u"2, 0, 0, 1";
    s.nvram = j82test::J82NVRAM();
    s.defaultFirmwareVersion = u"1.20";
    return s;
}

// The text ends with a tab that belongs to the next element. That is why kCounters starts without
// one, and why a test that inserts elements at this point has to account for it.
const std::u16string kHead =
    u"<PYRScanner>\r\n"
    u"\t<ProductName><![CDATA[Stravo J82 Scanner]]></ProductName>\r\n"
    u"\t<VendorName><![CDATA[Stravo Incorporated]]></VendorName>\r\n"
    u"\t<ModelID><![CDATA[0082]]></ModelID>\r\n"
    u"\t<VendorID><![CDATA[4A82]]></VendorID>\r\n"
    u"\t<ScannerModel><![CDATA[J82]]></ScannerModel>\r\n"
    u"\t<SerialNumber><![CDATA[SN1]]></SerialNumber>\r\n"
    u"\t<FirmwareVersion><![CDATA[1.23]]></FirmwareVersion>\r\n"
    u"\t<DriverVersion><![CDATA[1, 0, 0, 1]]></DriverVersion>\r\n"
    u"\t<TWAINDSVersion><![CDATA[2, 0, 0, 1]]></TWAINDSVersion>\r\n"
    u"\t<DateOfManufacture><![CDATA[2020 03 07]]></DateOfManufacture>\r\n"
    u"\t<DateOfFirstScan><![CDATA[2020 04 01]]></DateOfFirstScan>\r\n"
    u"\t<PowerSaveTimeout>15</PowerSaveTimeout>\r\n\t";
// Unlike kHead this stops at a line break, so whatever follows brings its own tab. The ADFCount of
// 7500 is also the base of the roller-cleaning differences tested below.
const std::u16string kCounters =
    u"<PadScanCount>1200</PadScanCount>\r\n\t<RollerScanCount>5000</RollerScanCount>\r\n\t"
    u"<ADFCount>7500</ADFCount>\r\n\t<ADFSimplexCount>3000</ADFSimplexCount>\r\n\t"
    u"<ADFDuplexCount>4500</ADFDuplexCount>\r\n\t<ADFMultifeedCount>7</ADFMultifeedCount>\r\n\t"
    u"<ADFJamCount>3</ADFJamCount>\r\n\t<CleanCounter>0</CleanCounter>\r\n\t"
    u"<FlatbedScanCount>0</FlatbedScanCount>\r\n\t<ReverseRollerCount>0</ReverseRollerCount>\r\n\t"
    u"<PickupRollerCount>0</PickupRollerCount>\r\n\t<FrictionRollerCount>0</FrictionRollerCount>\r\n\t"
    u"<CanUpdateFirmware>0</CanUpdateFirmware>\r\n";

TEST(ScannerInfoDocument, WithoutOptionalPartsEndsAfterTheDefaultFirmwareVersion)
{
    // The whole text is compared, so an extra element or a changed tab or line break fails here
    // too.
    EXPECT_EQ(BuildScannerInfoDocument(J82Source()),
              kHead + kCounters + u"\t<DefaultFirmwareVersion>1.20</DefaultFirmwareVersion>\r\n</PYRScanner>\r\n");
}

TEST(ScannerInfoDocument, TimersTrayAndImprinterWhenTheScannerHasThem)
{
    ScannerInfoSource s = J82Source();
    s.hasPowerOffTimer = true;
    s.hasERPTimer = true;
    // This timer is set explicitly, while the expected power-off time of 240 comes unchanged from
    // the NVRAM image.
    s.nvram.Set(NVRAMField::ERPTime, 480);
    s.trayHeight = 3;
    s.hasImprinter = true;
    // The tab cut from the end of kHead is put back by the next literal, so the timers and the
    // tray height sit between the power-save time and the counters.
    const std::u16string withTimers =
        kHead.substr(0, kHead.size() - 1) +
        u"\t<PowerOffTimeout>240</PowerOffTimeout>\r\n\t<ERPTimeout>480</ERPTimeout>\r\n\t"
        u"<TrayHeight>3</TrayHeight>\r\n\t";
    const std::u16string imprinter = kCounters +
                                     u"\t<DefaultFirmwareVersion>1.20</DefaultFirmwareVersion>\r\n\t"
                                     u"<FrontPostImprinter>1</FrontPostImprinter>\r\n";
    EXPECT_EQ(BuildScannerInfoDocument(s), withTimers + imprinter + u"</PYRScanner>\r\n");
    // The pair holds the whole part and the digit after the point: {87, 5} prints as 87.5. While
    // it is unset, the ink element is left out even though the imprinter is present. When written,
    // it follows the imprinter line without a tab.
    s.inkRemaining = std::pair<BYTE, BYTE>{87, 5};
    EXPECT_EQ(BuildScannerInfoDocument(s),
              withTimers + imprinter + u"<ImprInkRemaining>87.5</ImprInkRemaining>\r\n</PYRScanner>\r\n");
}

TEST(ScannerInfoDocument, CountersAreSigned)
{
    ScannerInfoSource s = J82Source();
    // Read as a signed 32-bit number, 0xFFFFFFFE is -2.
    s.nvram.Set(NVRAMField::JamCount, 0xFFFFFFFEu);
    EXPECT_NE(BuildScannerInfoDocument(s).find(u"<ADFJamCount>-2</ADFJamCount>"), std::u16string::npos);
}

// The count is added to the finished text, directly behind the flatbed element and before its line
// break. Its value is ADFCount minus FlatbedScanCount, here 7500 - 7000 = 500.
TEST(ClearRollerScanCount, FollowsTheFlatbedCountWithoutALineOfItsOwn)
{
    ScannerInfoSource s = J82Source();
    s.nvram.Set(NVRAMField::FletbedScanCount, 7000);
    const std::u16string document = WithClearRollerScanCount(BuildScannerInfoDocument(s));
    EXPECT_NE(document.find(u"<FlatbedScanCount>7000</FlatbedScanCount><ClearRollerScanCount>500"
                            u"</ClearRollerScanCount>\r\n\t<ReverseRollerCount>"),
              std::u16string::npos);
    // Right after the roller-cleaning reset the flatbed count holds the ADF
    // count; a flatbed count above it gives a negative difference.
    s.nvram.Set(NVRAMField::FletbedScanCount, 7500);
    EXPECT_NE(WithClearRollerScanCount(BuildScannerInfoDocument(s)).find(u"<ClearRollerScanCount>0<"),
              std::u16string::npos);
    // 7500 - 8000 = -500: the difference is neither cut off at zero nor wrapped to a large
    // unsigned number.
    s.nvram.Set(NVRAMField::FletbedScanCount, 8000);
    EXPECT_NE(WithClearRollerScanCount(BuildScannerInfoDocument(s)).find(u"<ClearRollerScanCount>-500<"),
              std::u16string::npos);
    // Text without the counters comes back unchanged.
    EXPECT_EQ(WithClearRollerScanCount(u"<PYRScanner/>"), u"<PYRScanner/>");
}

}  // namespace
