// The settings requests of an open driver object: the documents handed out,
// the defaults restored, and new current settings with the power timers
// they change sent to the scanner, or rolled back when the scanner cannot
// take them.
#include <gtest/gtest.h>

#include <functional>

#include "driver/api/lld_control_codes.h"
#include "driver/api/lld_result_codes.h"
#include "sim/commands/opcodes.h"
#include "tests/settings_ops/settings_ops_fixture.h"

namespace settingsopstest {
namespace {

using SettingsRequestTest = SettingsOpsTest;

constexpr std::size_t kSleep = sim::nvram_offset::kPowerSavingTime;
constexpr std::size_t kOff = sim::nvram_offset::kPowerOffTime;

std::u16string CurrentOf(SettingsOpsTest&, TestDriver& driver)
{
    BSTR out = nullptr;
    EXPECT_EQ(driver.DoControlCode(PYRLLD_CC_GET_CURRENT, nullptr, &out, nullptr, 0, nullptr, nullptr), LLD_ERR_OK);
    std::u16string text = out != nullptr ? std::u16string(out) : std::u16string();
    SysFreeString(out);
    return text;
}

TEST_F(SettingsRequestTest, TheDocumentsAreHandedOutInEveryOpenState)
{
    auto closed = NewDriver();
    Answer supported = Request(*closed, PYRLLD_CC_GET_SUPPORTED);
    EXPECT_EQ(supported.result, LLD_ERR_INTERNAL);
    EXPECT_FALSE(supported.xml);
    EXPECT_TRUE(Logged(u"GetScannerSupportedString failed because m_pSettings->GetSupported failed"));
    EXPECT_EQ(Request(*closed, PYRLLD_CC_GET_CURRENT).result, LLD_ERR_INTERNAL);
    EXPECT_TRUE(Logged(u"GetScannerCurrentString failed because m_pSettings->GetCurrent failed"));

    auto driver = OpenDriver();
    for (DWORD status : {1u, 2u, 4u}) {
        SCOPED_TRACE(status);
        driver->SetStatus(status);
        supported = Request(*driver, PYRLLD_CC_GET_SUPPORTED);
        EXPECT_EQ(supported.result, LLD_ERR_OK);
        ASSERT_TRUE(supported.xml);
        EXPECT_NE(supported.xml->find(u"<SleepTimeout>"), std::u16string::npos);
        const Answer current = Request(*driver, PYRLLD_CC_GET_CURRENT);
        EXPECT_EQ(current.result, LLD_ERR_OK);
        ASSERT_TRUE(current.xml);
        EXPECT_LT(current.xml->size(), supported.xml->size());
    }
    driver->SetStatus(1);
    EXPECT_EQ(CommandCount(), 0u);
    EXPECT_EQ(driver->CloseScanner(), LLD_ERR_OK);
}

TEST_F(SettingsRequestTest, SetCurrentSendsWhatChangedOfTheTimers)
{
    struct Row {
        const char* what;
        DWORD status;
        // The client's document from the current one.
        std::function<std::u16string(const std::u16string&)> client;
        DWORD result;
        size_t sends;
        bool wakeup;
        std::uint16_t sleep, off;  // what the scanner holds afterwards
    } rows[] = {
        {"no timer names", 1,
         [](const std::u16string& c) {
             return WithTimeout(WithTimeout(c, u"SleepTimeout", nullptr), u"OffTimeout", nullptr);
         },
         LLD_ERR_OK, 0, false, 15, 240},
        {"timers named, none changed", 1, [](const std::u16string& c) { return c; }, LLD_ERR_OK, 0, true, 15, 240},
        {"sleep changed", 1, [](const std::u16string& c) { return WithTimeout(c, u"SleepTimeout", u"30"); }, LLD_ERR_OK,
         1, true, 30, 240},
        {"sleep changed under the caller's lock", 2,
         [](const std::u16string& c) { return WithTimeout(c, u"SleepTimeout", u"30"); }, LLD_ERR_OK, 1, true, 30, 240},
        {"sleep and power-off changed", 1,
         [](const std::u16string& c) {
             return WithTimeout(WithTimeout(c, u"SleepTimeout", u"30"), u"OffTimeout", u"300");
         },
         LLD_ERR_OK, 2, true, 30, 300},
        {"power-off changed", 1, [](const std::u16string& c) { return WithTimeout(c, u"OffTimeout", u"300"); },
         LLD_ERR_OK, 1, true, 15, 300},
        // Accepted with an adjustment (a sleep time beyond the range): the
        // timers in force reach the scanner all the same.
        {"sleep adjusted into its range", 1,
         [](const std::u16string& c) { return WithTimeout(c, u"SleepTimeout", u"500"); }, LLD_ERR_VALUE_ADJUSTED, 1,
         true, 120, 240},
        {"closed", 0, [](const std::u16string& c) { return WithTimeout(c, u"SleepTimeout", u"30"); },
         LLD_ERR_WRONG_SEQUENCE, 0, false, 15, 240},
        {"scanning", 4, [](const std::u16string& c) { return WithTimeout(c, u"SleepTimeout", u"30"); },
         LLD_ERR_WRONG_SEQUENCE, 0, false, 15, 240},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        device.Engine().ChangeState([](sim::EngineState& state) { state.nvram.written.reset(); });
        auto driver = OpenDriver();
        if (r.status == 0) {
            ASSERT_EQ(driver->CloseScanner(), LLD_ERR_OK);
        }
        const std::u16string before = CurrentOf(*this, *driver);
        const std::u16string client = r.client(before);
        if (r.status == 2) {
            ASSERT_EQ(driver->Lock(1000), LLD_ERR_OK);
        }
        if (r.status != 1) driver->SetStatus(r.status);
        sim::CommandLog::Instance().Clear();

        EXPECT_EQ(Request(*driver, PYRLLD_CC_SET_CURRENT, client.c_str()).result, r.result);
        EXPECT_EQ(Commands(sim::kOpSendNew), r.sends);
        if (r.sends == 0) {
            EXPECT_EQ(CommandCount(), 0u);
        }
        EXPECT_EQ(TakeWakeup(), r.wakeup);
        EXPECT_EQ(EngineWord(kSleep), r.sleep);
        EXPECT_EQ(EngineWord(kOff), r.off);
        // The NVRAM copy says what the scanner holds; the automatic lock is
        // given back, the caller's kept.
        EXPECT_EQ(driver->Settings()->NVRAMData().Get(NVRAMField::PowerSavingTime), r.sleep);
        EXPECT_EQ(driver->Settings()->NVRAMData().Get(NVRAMField::PowerOffTime), r.off);
        EXPECT_EQ(driver->Status(), r.status);
        EXPECT_EQ(sessiontest::SemaphoreIsFree(SemaphoreName()), r.status != 2);
        if (r.status == 0) {
            EXPECT_TRUE(Logged(u"SetScannerCurrentString failed because m_ulStatus is 0"));
        }
        if (r.status == 4) {
            EXPECT_TRUE(Logged(u"SetScannerCurrentString failed because m_ulStatus is 4"));
        }
        if (r.status == 4) driver->SetStatus(1);
        if (r.status != 0) {
            EXPECT_EQ(driver->CloseScanner(), LLD_ERR_OK);
        }
    }
}

TEST_F(SettingsRequestTest, ARefusedSleepTimeLeavesThePreviousSettings)
{
    auto driver = OpenDriver();
    const std::u16string before = CurrentOf(*this, *driver);
    sim::CheckConditionFault refusal;
    refusal.sense.senseKey = sim::kSenseHardwareError;
    refusal.sense.asc = 0x44;
    refusal.opcode = sim::kOpSendNew;
    device.Engine().InjectCheckCondition(refusal);

    const std::u16string client = WithTimeout(WithTimeout(before, u"SleepTimeout", u"30"), u"OffTimeout", u"300");
    const DWORD result = Request(*driver, PYRLLD_CC_SET_CURRENT, client.c_str()).result;
    EXPECT_NE(result, LLD_ERR_OK);
    EXPECT_NE(result, LLD_ERR_VALUE_ADJUSTED);
    EXPECT_EQ(result, driver->Engine().m_dwLastError);
    const std::string digits = std::to_string(static_cast<int>(result));
    EXPECT_TRUE(Logged(u"SetScannerCurrentString failed because SendPowerSavingTime failed with " +
                       std::u16string(digits.begin(), digits.end())));
    // Nothing after the refused send; the documents and the copy as before.
    EXPECT_EQ(Commands(sim::kOpSendNew), 1u);
    // The previous document is set again as new settings, which marks every
    // frame value with OverScan "Off"; nothing else differs.
    EXPECT_EQ(WithoutOverScanMarks(CurrentOf(*this, *driver)), before);
    EXPECT_EQ(driver->Settings()->NVRAMData().Get(NVRAMField::PowerSavingTime), 15);
    EXPECT_EQ(driver->Settings()->NVRAMData().Get(NVRAMField::PowerOffTime), 240);
    EXPECT_EQ(EngineWord(kSleep), 15);
    EXPECT_TRUE(TakeWakeup());
    EXPECT_TRUE(sessiontest::SemaphoreIsFree(SemaphoreName()));
    EXPECT_EQ(driver->CloseScanner(), LLD_ERR_OK);
}

// The sleep time went to the scanner; the power-off time that follows is
// refused: the settings go back, the NVRAM copy is the one kept, and the
// scanner gets its previous sleep time back, so that it holds what the copy
// says. (This model's document has no ERP timer, whose refusal takes the
// same road.)
TEST_F(SettingsRequestTest, ARefusedPowerOffTimeAfterTheSleepTimeLeavesThePreviousSettingsOnBothSides)
{
    auto driver = OpenDriver();
    const std::u16string before = CurrentOf(*this, *driver);
    sim::CheckConditionFault refusal;
    refusal.sense.senseKey = sim::kSenseHardwareError;
    refusal.sense.asc = 0x44;
    refusal.opcode = sim::kOpSendNew;
    refusal.after = 1;  // the sleep time passes
    device.Engine().InjectCheckCondition(refusal);

    const std::u16string client = WithTimeout(WithTimeout(before, u"SleepTimeout", u"30"), u"OffTimeout", u"300");
    const DWORD result = Request(*driver, PYRLLD_CC_SET_CURRENT, client.c_str()).result;
    // The refusal's code (the sends after it succeed).
    EXPECT_NE(result, LLD_ERR_OK);
    const std::string digits = std::to_string(static_cast<int>(result));
    EXPECT_TRUE(Logged(u"SetScannerCurrentString failed because SendPowerOffTime failed with " +
                       std::u16string(digits.begin(), digits.end())));
    // The new sleep time, the refused power-off time, the previous sleep time.
    EXPECT_EQ(Commands(sim::kOpSendNew), 3u);
    EXPECT_EQ(WithoutOverScanMarks(CurrentOf(*this, *driver)), before);
    EXPECT_EQ(driver->Settings()->NVRAMData().Get(NVRAMField::PowerSavingTime), 15);
    EXPECT_EQ(driver->Settings()->NVRAMData().Get(NVRAMField::PowerOffTime), 240);
    EXPECT_EQ(EngineWord(kSleep), 15);
    EXPECT_EQ(EngineWord(kOff), 240);
    EXPECT_TRUE(sessiontest::SemaphoreIsFree(SemaphoreName()));
    EXPECT_EQ(driver->CloseScanner(), LLD_ERR_OK);
}

// While another process holds the scanner, no timer can be sent: whichever
// timer changed, the settings stay as they were and the lock's result is
// answered.
TEST_F(SettingsRequestTest, ALockThatCannotBeTakenLeavesThePreviousSettings)
{
    struct Row {
        const char16_t* timer;
        const char16_t* value;
        const char16_t* logged;
    } rows[] = {
        {u"SleepTimeout", u"30", u"SetScannerCurrentString failed because SendPowerSavingTime failed with 32776"},
        {u"OffTimeout", u"300", u"SetScannerCurrentString failed because LockScanner failed with 32776"},
    };
    auto driver = OpenDriver();
    const std::u16string before = CurrentOf(*this, *driver);
    const EngineNVRAMData copy = driver->Settings()->NVRAMData();
    ASSERT_NO_FATAL_FAILURE(HoldScannerElsewhere());
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.timer, r.timer + std::char_traits<char16_t>::length(r.timer)));
        sim::CommandLog::Instance().Clear();
        const std::u16string client = WithTimeout(before, r.timer, r.value);
        EXPECT_EQ(Request(*driver, PYRLLD_CC_SET_CURRENT, client.c_str()).result, LLD_ERR_IN_USE);
        EXPECT_TRUE(Logged(r.logged));
        EXPECT_EQ(CommandCount(), 0u);
        EXPECT_EQ(WithoutOverScanMarks(CurrentOf(*this, *driver)), before);
        EXPECT_EQ(driver->Settings()->NVRAMData().bytes, copy.bytes);
        EXPECT_EQ(driver->Status(), 1u);
        EXPECT_TRUE(TakeWakeup());
    }
    ReleaseScannerElsewhere();
    EXPECT_EQ(driver->CloseScanner(), LLD_ERR_OK);
}

TEST_F(SettingsRequestTest, ResetRestoresTheDefaultsWithoutACommandWhileOpen)
{
    auto driver = OpenDriver();
    const std::u16string initial = CurrentOf(*this, *driver);
    const std::u16string client = WithTimeout(initial, u"OffTimeout", u"0");
    ASSERT_EQ(Request(*driver, PYRLLD_CC_SET_CURRENT, client.c_str()).result, LLD_ERR_OK);
    ASSERT_NE(CurrentOf(*this, *driver), initial);

    struct Row {
        DWORD status;
        DWORD result;
    } rows[] = {{4, LLD_ERR_WRONG_SEQUENCE}, {3, LLD_ERR_WRONG_SEQUENCE}, {2, LLD_ERR_OK}, {1, LLD_ERR_OK}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.status);
        driver->SetStatus(r.status);
        sim::CommandLog::Instance().Clear();
        const Answer reset = Request(*driver, PYRLLD_CC_RESET_SETTINGS);
        EXPECT_EQ(reset.result, r.result);
        EXPECT_EQ(CommandCount(), 0u);
        if (r.result == LLD_ERR_OK) {
            ASSERT_TRUE(reset.xml);
            EXPECT_EQ(*reset.xml, CurrentOf(*this, *driver));
        } else {
            EXPECT_FALSE(reset.xml);
            EXPECT_TRUE(Logged(u"ResetCurrentSettings failed because m_ulStatus is " +
                               std::u16string(1, static_cast<char16_t>(u'0' + r.status))));
        }
    }
    driver->SetStatus(1);
    EXPECT_EQ(driver->CloseScanner(), LLD_ERR_OK);
    auto closed = NewDriver();
    EXPECT_EQ(Request(*closed, PYRLLD_CC_RESET_SETTINGS).result, LLD_ERR_WRONG_SEQUENCE);
}

// A model without the power-off timer: a new power-off time is taken into
// the settings but nothing goes to the scanner.
class NoPowerOffTimerTest : public SettingsOpsTest {
protected:
    NoPowerOffTimerTest() : SettingsOpsTest(Profile()) {}
    static sim::ModelProfile Profile()
    {
        sim::ModelProfile profile = sim::J82Profile();
        profile.powerOffTimer = false;
        return profile;
    }
};

TEST_F(NoPowerOffTimerTest, APowerOffTimeAloneSendsNothingAndSetsTheWakeupEvent)
{
    auto driver = OpenDriver();
    const std::u16string client = WithTimeout(CurrentOf(*this, *driver), u"OffTimeout", u"300");
    EXPECT_EQ(Request(*driver, PYRLLD_CC_SET_CURRENT, client.c_str()).result, LLD_ERR_OK);
    EXPECT_EQ(CommandCount(), 0u);
    EXPECT_TRUE(TakeWakeup());
    EXPECT_EQ(driver->Status(), 1u);
    EXPECT_EQ(driver->Settings()->NVRAMData().Get(NVRAMField::PowerOffTime), 300);
    EXPECT_EQ(driver->CloseScanner(), LLD_ERR_OK);
}

}  // namespace
}  // namespace settingsopstest
