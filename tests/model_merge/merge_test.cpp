// The scanner's data in the supported document's HardwareSettings.
#include <cstring>

#include "tests/model_merge/merge_fixture.h"

namespace mergetest {
namespace {

TEST_F(Merge, AppendsTheMissingElementsInTheirOrderAndKeepsTheUnknownOnes)
{
    ASSERT_TRUE(m_settings.InitWith());
    // The comparison covers order as well as names. DatOfFirstScan and DateOfFirstScan are
    // separate elements: the first keeps its text from the resource, while the second, at the end,
    // receives the scanner's date.
    const std::vector<std::u16string> expected = {
        u"SleepTimeout",    u"OffTimeout",        u"VendorName",      u"ModelID",
        u"ScannerModel",    u"SerialNumber",      u"FirmwareVersion", u"DriverVersion",
        u"TWAINDSVersion",  u"DateOfManufacture", u"DatOfFirstScan",  u"FrictiontionRollerScanCount",
        u"RollerScanCount", u"ADFSimplexCount",   u"ADFDuplexCount",  u"ADFMultifeedCount",
        u"ADFJamCount",     u"FrontBackground",   u"BackBackground",  u"CanUpdateFirmware",
        u"PowerSupply",     u"ProductName",       u"VendorID",        u"DateOfFirstScan",
    };
    EXPECT_EQ(ChildNames(Doc(), u"//HardwareSettings"), expected);
    // Elements the merge does not know keep the resource's text.
    EXPECT_EQ(Hardware(u"DatOfFirstScan"), u"2010 12 28");
    EXPECT_EQ(Hardware(u"FrictiontionRollerScanCount"), u"0");
}

TEST_F(Merge, WritesTheScannersIdentityCountersAndDates)
{
    ASSERT_TRUE(m_settings.InitWith());
    EXPECT_EQ(Hardware(u"ProductName"), u"Stravo J82 Scanner");
    EXPECT_EQ(Hardware(u"VendorName"), u"Stravo Incorporated");
    EXPECT_EQ(Hardware(u"ModelID"), u"130");  // 0x82 in decimal
    EXPECT_EQ(Hardware(u"VendorID"), u"19074");
    EXPECT_EQ(Hardware(u"ScannerModel"), u"J82");
    EXPECT_EQ(Hardware(u"SerialNumber"), u"J82S0000000000000000042Z");  // all 24 characters
    EXPECT_EQ(Hardware(u"FirmwareVersion"), u"1.00");
    EXPECT_EQ(Hardware(u"DriverVersion"), u"1.0.0.1");
    EXPECT_EQ(Hardware(u"TWAINDSVersion"), u"2.0.0.1");
    EXPECT_EQ(Hardware(u"DateOfManufacture"), u"2020 03 07");
    EXPECT_EQ(Hardware(u"DateOfFirstScan"), u"2020 04 01");
    EXPECT_EQ(Hardware(u"RollerScanCount"), u"5000");
    // The simplex and duplex counts add up to 7500, the total that a later test expects in
    // ADFCount.
    EXPECT_EQ(Hardware(u"ADFSimplexCount"), u"3000");
    EXPECT_EQ(Hardware(u"ADFDuplexCount"), u"4500");
    EXPECT_EQ(Hardware(u"ADFMultifeedCount"), u"7");
    EXPECT_EQ(Hardware(u"ADFJamCount"), u"3");
    EXPECT_EQ(Hardware(u"CanUpdateFirmware"), u"0");
    EXPECT_EQ(Hardware(u"SleepTimeout/Range/Value"), u"15");
    EXPECT_EQ(Hardware(u"OffTimeout/Range/Value"), u"240");
    EXPECT_EQ(Hardware(u"OffTimeout/Range/Value/@Maximum"), u"4320");
    EXPECT_EQ(Hardware(u"SleepTimeout/Range/Value/@Default"), u"15");
    // The current settings carry the same.
    MSXML6StoreBSTR current;
    ASSERT_TRUE(current.ParseXML(TakeText(m_settings.GetCurrent()).c_str()));
    EXPECT_EQ(StringAt(current, u"//HardwareSettings/DateOfManufacture"), u"2020 03 07");

    // Without an ERPTimeout element the ERP time has nowhere to go.
    EXPECT_TRUE(m_log.HasError(u"ApplyNvData failed to set ERPTime = 0"));
    bool firmwareLogged = false;
    // The logged number is the version text read as a little-endian DWORD: "1.00" is the bytes 31
    // 2E 30 30, which print as 30302E31.
    for (const auto& line : m_log.Lines(LOG_INFO)) firmwareLogged |= line == u"ApplyNvData kFIRMWARE_VERSION 30302E31 ";
    EXPECT_TRUE(firmwareLogged);
}

TEST_F(Merge, EndsTheSerialNumberAndTheFirmwareVersionAtTheirFirstZero)
{
    EngineNVRAMData nvram = J82NVRAM();
    // The length has to be passed because the literal contains a zero byte: four characters, the
    // zero and three more make 8. The XYZ behind the zero must not reach the document.
    std::memcpy(nvram.Mutable(NVRAMField::SN).data(), "A1B2\0XYZ", 8);
    EngineInquiryData inquiry = J82Inquiry();
    // Zeroing the fourth character of "1.00" leaves "1.0" as the text before the first zero.
    inquiry.Mutable(InquiryField::ProductReversion)[3] = 0;
    ASSERT_TRUE(m_settings.InitWith(inquiry, nvram));
    EXPECT_EQ(Hardware(u"SerialNumber"), u"A1B2");
    EXPECT_EQ(Hardware(u"FirmwareVersion"), u"1.0");
}

TEST_F(Merge, WritesCountersOnlyIntoElementsThatHoldANumber)
{
    ASSERT_TRUE(m_settings.InitWith());
    // These elements are added after InitWith has already merged once, so their texts change only
    // when ApplyNvData runs again. The starting texts differ on purpose: 0, -1, a non-number and a
    // nonzero count that must be overwritten.
    for (const char16_t* xml :
         {u"<PadScanCount>0</PadScanCount>", u"<SeparationRollerScanCount>-1</SeparationRollerScanCount>",
          u"<ADFCount>x</ADFCount>", u"<FlatbedScanCount>9</FlatbedScanCount>",
          u"<FrontPostImprinter>0</FrontPostImprinter>", u"<DefaultFirmwareVersion>1.05</DefaultFirmwareVersion>"}) {
        ASSERT_TRUE(AppendXml(Doc(), u"//HardwareSettings", xml));
    }
    // Must come before ApplyNvData, which is the call that writes the flag into CanUpdateFirmware.
    m_settings.SetCanUpdateFirmware(true);
    ASSERT_TRUE(m_settings.ApplyNvData());
    EXPECT_EQ(Hardware(u"PadScanCount"), u"1200");
    EXPECT_EQ(Hardware(u"SeparationRollerScanCount"), u"-1");  // -1 marks a counter not to fill
    EXPECT_EQ(Hardware(u"ADFCount"), u"7500");                 // a text that reads as 0 is filled
    EXPECT_EQ(Hardware(u"FlatbedScanCount"), u"0");
    EXPECT_EQ(Hardware(u"FrontPostImprinter"), u"0");  // this engine has no imprinter
    EXPECT_EQ(Hardware(u"CanUpdateFirmware"), u"1");
    // The default version travels the other way: the merge leaves the element's text alone and the
    // settings object reports it.
    EXPECT_EQ(m_settings.GetDefaultFirmwareVersion(), u"1.05");
    EXPECT_FALSE(m_settings.HasDFD3Button());

    // A second settings object repeats the merge with an inquiry that differs in one field, so the
    // 1 in FrontPostImprinter can be put down to that field. The added list item is what turns
    // HasDFD3Button to true.
    EngineInquiryData inquiry = J82Inquiry();
    inquiry.Set(InquiryField::Model156, 0x08);
    J82Settings withImprinter;
    ASSERT_TRUE(withImprinter.InitWith(inquiry));
    ASSERT_TRUE(
        AppendXml(withImprinter.Supported(), u"//HardwareSettings", u"<FrontPostImprinter>0</FrontPostImprinter>"));
    ASSERT_TRUE(AppendXml(withImprinter.Supported(), u"//Buttons/List",
                          u"<Item Name=\"Button\" ID=\"B9\" SubType=\"DFD3Button\"/>"));
    ASSERT_TRUE(withImprinter.ApplyNvData());
    EXPECT_EQ(StringAt(withImprinter.Supported(), u"//HardwareSettings/FrontPostImprinter"), u"1");
    EXPECT_TRUE(withImprinter.HasDFD3Button());
}

TEST_F(Merge, FailsWhenTheSleepTimeoutCannotBeWritten)
{
    ASSERT_TRUE(m_settings.InitWith());
    // Deleted after a successful InitWith, so the only thing that has changed for the second merge
    // is that the value 15 has no element to go into.
    ASSERT_TRUE(DeleteFirst(Doc(), u"//HardwareSettings/SleepTimeout"));
    EXPECT_FALSE(m_settings.ApplyNvData());
    EXPECT_TRUE(m_log.HasError(u"ApplyNvData failed to set PowerSavingTime = 15"));
}

TEST_F(Merge, TakesTheTimeoutsTheSettersStored)
{
    ASSERT_TRUE(m_settings.InitWith());
    m_settings.SetSleepTimeout(30);
    m_settings.SetOffTimeout(60);
    m_settings.SetERPTimeout(90);
    EXPECT_EQ(m_settings.NVRAMData().Get(NVRAMField::PowerSavingTime), 30);
    EXPECT_EQ(m_settings.NVRAMData().Get(NVRAMField::PowerOffTime), 60);
    EXPECT_EQ(m_settings.NVRAMData().Get(NVRAMField::ERPTime), 90);
    // Reset must carry the stored times into the document instead of returning to the initial 15
    // and 240. The ERP time is checked in the NVRAM data alone, as the document has no ERPTimeout
    // element, and Reset still has to succeed.
    ASSERT_TRUE(m_settings.Reset());
    EXPECT_EQ(Hardware(u"SleepTimeout/Range/Value"), u"30");
    EXPECT_EQ(Hardware(u"OffTimeout/Range/Value"), u"60");
}

}  // namespace
}  // namespace mergetest
