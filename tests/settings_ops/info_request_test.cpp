// The information request: the PYRScanner document of an open scanner, its
// elements by what the scanner reports, the roller-cleaning difference, and
// the answer from this object's NVRAM copy while another process holds the
// scanner.
#include <gtest/gtest.h>

#include "driver/api/lld_control_codes.h"
#include "driver/api/lld_result_codes.h"
#include "driver/settings/scanner_identity_cache.h"
#include "platform/sync/sync.h"
#include "sim/commands/opcodes.h"
#include "support/devices/device_online_event.h"
#include "tests/settings_ops/settings_ops_fixture.h"

namespace settingsopstest {
namespace {

bool Has(const std::u16string& text, const std::u16string& part) { return text.find(part) != std::u16string::npos; }

bool EndsWith(const std::u16string& text, const std::u16string& end)
{
    // The size test must come first: with a shorter text the subtraction would wrap round to a
    // huge position and compare would throw.
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Which elements a scanner's identity and imprinter bring into the
// document, and how the document ends.
TEST(InfoRequest, ElementsFollowTheTimersTrayAndImprinterTheScannerReports)
{
    j82test::ScopedTimeScale scale(sessiontest::kScale);
    struct Row {
        const char* what;
        bool powerOffTimer;
        bool trayHeight;
        bool imprinter;
        std::vector<std::u16string> present;
        std::vector<std::u16string> absent;
        std::u16string end;
    } rows[] = {
        {"the J82",
         true,
         false,
         false,
         {u"\t<PowerSaveTimeout>15</PowerSaveTimeout>\r\n\t<PowerOffTimeout>240</PowerOffTimeout>\r\n\t<PadScanCount>"},
         {u"<TrayHeight>", u"<ERPTimeout>", u"<FrontPostImprinter>", u"<ImprInkRemaining>"},
         u"\t<CanUpdateFirmware>0</CanUpdateFirmware>\r\n\t<DefaultFirmwareVersion></DefaultFirmwareVersion>\r\n"
         u"</PYRScanner>\r\n"},
        {"no power-off timer, a tray and an imprinter",
         false,
         true,
         true,
         {u"\t<PowerSaveTimeout>15</PowerSaveTimeout>\r\n\t<TrayHeight>37</TrayHeight>\r\n\t<PadScanCount>"},
         {u"<PowerOffTimeout>", u"<ERPTimeout>"},
         u"\t<DefaultFirmwareVersion></DefaultFirmwareVersion>\r\n\t<FrontPostImprinter>1</FrontPostImprinter>\r\n"
         u"<ImprInkRemaining>3.7</ImprInkRemaining>\r\n</PYRScanner>\r\n"},
    };
    int n = 0;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        // The identity cache belongs to the process and outlives the previous row's device, so it
        // is emptied before a scanner with another profile is opened.
        ForgetScannerIdentity();
        sim::ModelProfile profile = sim::J82Profile();
        profile.powerOffTimer = r.powerOffTimer;
        profile.trayHeight = r.trayHeight;
        // The tray height and the ink values are set in both rows, although the first row's flags
        // are off. Its absent list therefore shows that the flags, and not the values, bring the
        // elements in. In the second row ink {3, 7} is written as 3.7.
        profile.trayHeight0 = 37;
        profile.imprinter = r.imprinter;
        profile.imprinterValues.ink = {3, 7};
        // The running number gives each row a device name of its own.
        sim::InstalledDevice device("info" + std::to_string(n++), profile);
        ASSERT_EQ(device.Status(), 0u);
        // Created signalled and with manual reset, so the event stays set however many waits
        // succeed on it, until the row closes it.
        HANDLE online =
            CreateEventW(nullptr, TRUE, TRUE, support::DeviceOnlineEventName(device.InterfacePath())->c_str());
        TestDriver driver(device.InterfacePath());
        ASSERT_EQ(driver.OpenScanner(), LLD_ERR_OK);
        BSTR out = nullptr;
        ASSERT_EQ(driver.DoControlCode(PYRLLD_CC_INFO, nullptr, &out, nullptr, 0, nullptr, nullptr), LLD_ERR_OK);
        ASSERT_NE(out, nullptr);
        // The returned string belongs to the caller, so it is copied and freed before the checks.
        const std::u16string doc(out);
        SysFreeString(out);
        // With position 0, rfind tries the very start alone, which makes this a prefix test.
        EXPECT_EQ(doc.rfind(u"<PYRScanner>\r\n\t<ProductName><![CDATA[Stravo J82 Scanner]]></ProductName>\r\n", 0), 0u)
            << std::string(doc.begin(), doc.end());
        // The expected part runs from the power-save time to the pad count, so it also fixes the
        // order and rules out a stray element between them: the first row has the power-off time
        // there, the second the tray height.
        for (const auto& part : r.present) EXPECT_TRUE(Has(doc, part)) << std::string(part.begin(), part.end());
        for (const auto& part : r.absent) EXPECT_FALSE(Has(doc, part)) << std::string(part.begin(), part.end());
        EXPECT_TRUE(EndsWith(doc, r.end)) << std::string(doc.begin(), doc.end());
        EXPECT_EQ(driver.CloseScanner(), LLD_ERR_OK);
        CloseHandle(online);
    }
}

using InfoRequestTest = SettingsOpsTest;

TEST_F(InfoRequestTest, TheDocumentCarriesTheScannersIdentityAndCounters)
{
    // OpenDriver has already taken the wake-up signal left by opening, so a signal found after the
    // request is the request's own.
    auto driver = OpenDriver();
    const Answer info = Request(*driver, PYRLLD_CC_INFO);
    ASSERT_EQ(info.result, LLD_ERR_OK);
    ASSERT_TRUE(info.xml);
    const std::u16string& doc = *info.xml;
    // Most parts span several lines, which checks order, tabs and line ends along with the values.
    // The ADF count is the sum of its two kinds, 3000 + 4500 = 7500, and with a flatbed count of 0
    // the difference is 7500 too.
    for (const std::u16string part : {
             u"\t<ModelID><![CDATA[0082]]></ModelID>\r\n\t<VendorID><![CDATA[4A82]]></VendorID>\r\n",
             u"\t<SerialNumber><![CDATA[J82S0000000000000000042Z]]></SerialNumber>\r\n"
             u"\t<FirmwareVersion><![CDATA[1.00]]></FirmwareVersion>\r\n",
             u"\t<DateOfManufacture><![CDATA[2020 03 07]]></DateOfManufacture>\r\n"
             u"\t<DateOfFirstScan><![CDATA[2020 04 01]]></DateOfFirstScan>\r\n",
             u"<PadScanCount>1200</PadScanCount>\r\n\t<RollerScanCount>5000</RollerScanCount>\r\n"
             u"\t<ADFCount>7500</ADFCount>\r\n\t<ADFSimplexCount>3000</ADFSimplexCount>\r\n"
             u"\t<ADFDuplexCount>4500</ADFDuplexCount>\r\n\t<ADFMultifeedCount>7</ADFMultifeedCount>\r\n"
             u"\t<ADFJamCount>3</ADFJamCount>\r\n",
             // The model's difference right behind the flatbed count, before its line end.
             u"<FlatbedScanCount>0</FlatbedScanCount><ClearRollerScanCount>7500</ClearRollerScanCount>\r\n"
             u"\t<ReverseRollerCount>",
         }) {
        EXPECT_TRUE(Has(doc, part)) << std::string(part.begin(), part.end()) << "\n"
                                    << std::string(doc.begin(), doc.end());
    }
    // The request set the wake-up event and gave the automatic lock back.
    EXPECT_TRUE(TakeWakeup());
    EXPECT_TRUE(sessiontest::SemaphoreIsFree(SemaphoreName()));
    // Status 1 is open without a lock; a lock left behind by the request would read 2.
    EXPECT_EQ(driver->Status(), 1u);
    EXPECT_EQ(driver->CloseScanner(), LLD_ERR_OK);
}

// The roller-cleaning reset stores the ADF count into the flatbed counter;
// the difference then counts the ADF pages fed since.
TEST_F(InfoRequestTest, ClearRollerScanCountIsTheADFCountLessTheFlatbedCount)
{
    // One open driver serves all rows, so each expected text also depends on the request reading
    // the counters anew.
    auto driver = OpenDriver();
    struct Row {
        std::uint32_t simplex, duplex, flatbed;
        const char16_t* expected;
    } rows[] = {
        {3000, 4500, 7500, u"<FlatbedScanCount>7500</FlatbedScanCount><ClearRollerScanCount>0</ClearRollerScanCount>"},
        {3010, 4502, 7500, u"<FlatbedScanCount>7500</FlatbedScanCount><ClearRollerScanCount>12</ClearRollerScanCount>"},
        // Counters are signed: a flatbed count above the ADF count is negative.
        {0, 0, 5, u"<FlatbedScanCount>5</FlatbedScanCount><ClearRollerScanCount>-5</ClearRollerScanCount>"},
    };
    for (const Row& r : rows) {
        // The rows set the simplex and duplex counts, and the ADF count follows as their sum. The
        // second row gives 3010 + 4502 - 7500 = 12, the last 0 + 0 - 5 = -5.
        SetEngineCounter(sim::nvram_offset::kADFSimplexScanCount, r.simplex);
        SetEngineCounter(sim::nvram_offset::kADFDuplexScanCount, r.duplex);
        SetEngineCounter(sim::nvram_offset::kFlatbedScanCount, r.flatbed);
        const Answer info = Request(*driver, PYRLLD_CC_INFO);
        ASSERT_EQ(info.result, LLD_ERR_OK);
        EXPECT_TRUE(Has(*info.xml, r.expected)) << std::string(info.xml->begin(), info.xml->end());
    }
    EXPECT_EQ(driver->CloseScanner(), LLD_ERR_OK);
}

TEST_F(InfoRequestTest, WhileAnotherProcessHoldsTheScannerTheCopyAnswersWithoutACommand)
{
    auto driver = OpenDriver();
    // Changed after the open, so the driver's copy still says 1200 while the engine says 1300, and
    // the number in the answer tells which of them was used.
    SetEngineCounter(sim::nvram_offset::kPadScanCount, 1300);
    // An ASSERT inside the helper leaves the helper alone; this macro ends the test as well if the
    // semaphore could not be taken.
    ASSERT_NO_FATAL_FAILURE(HoldScannerElsewhere());
    // Cleared so that the zero below counts the request and not the commands of the setup.
    sim::CommandLog::Instance().Clear();
    Answer info = Request(*driver, PYRLLD_CC_INFO);
    ASSERT_EQ(info.result, LLD_ERR_OK);
    EXPECT_TRUE(Has(*info.xml, u"<PadScanCount>1200</PadScanCount>"));
    EXPECT_EQ(CommandCount(), 0u);
    EXPECT_EQ(driver->Status(), 1u);

    // Free again: the counters come fresh from the scanner and replace the copy.
    ReleaseScannerElsewhere();
    info = Request(*driver, PYRLLD_CC_INFO);
    ASSERT_EQ(info.result, LLD_ERR_OK);
    EXPECT_TRUE(Has(*info.xml, u"<PadScanCount>1300</PadScanCount>"));
    EXPECT_EQ(driver->Settings()->NVRAMData().Get(NVRAMField::PadScanCount), 1300u);
    EXPECT_EQ(driver->CloseScanner(), LLD_ERR_OK);
}

TEST_F(InfoRequestTest, ByState)
{
    // The last column says whether a read command must reach the scanner: the locked state reads
    // afresh, while the scanning state succeeds without one.
    struct Row {
        const char* what;
        DWORD status;
        DWORD result;
        bool reads;
    } rows[] = {
        {"closed", 0, LLD_ERR_WRONG_SEQUENCE, false},
        {"locked", 2, LLD_ERR_OK, true},
        {"scanning: the copy", 4, LLD_ERR_OK, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        auto driver = r.status == 0 ? NewDriver() : OpenDriver();
        // The locked state comes from a real Lock, whereas the scanning state is merely written
        // into the object and no scan runs.
        if (r.status == 2) {
            ASSERT_EQ(driver->Lock(1000), LLD_ERR_OK);
        }
        if (r.status == 4) driver->SetStatus(4);
        sim::CommandLog::Instance().Clear();
        const Answer info = Request(*driver, PYRLLD_CC_INFO);
        EXPECT_EQ(info.result, r.result);
        // A string is handed out exactly when the request succeeds; a refused one leaves it null.
        EXPECT_EQ(info.xml.has_value(), r.result == LLD_ERR_OK);
        EXPECT_EQ(Commands(sim::kOpReadNew) > 0, r.reads);
        EXPECT_EQ(driver->Status(), r.status);
        if (r.status == 0) {
            EXPECT_TRUE(Logged(u"GetScannerInfoString failed because m_ulStatus is 0"));
        }
        // The pretended scan is taken back before CloseScanner, which has to succeed for each
        // opened driver.
        if (r.status == 4) driver->SetStatus(2);
        if (r.status != 0) {
            EXPECT_EQ(driver->CloseScanner(), LLD_ERR_OK);
        }
    }
}

}  // namespace
}  // namespace settingsopstest
