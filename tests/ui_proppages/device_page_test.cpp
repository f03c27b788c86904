// The device settings page over a scripted HAL: what the refresh shows (the
// power timeouts' ranges, the counters, the tooltips of the three kinds of
// user), the Set and Reset buttons with the coupling of the two timeouts,
// the HAL's results as the user sees them, the reminder switch and the
// maintenance reminders.
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <filesystem>

#include "platform/files/files.h"
#include "platform/files/windows_path.h"
#include "platform/registry/registry.h"
#include "platform/services/tokens.h"
#include "tests/ui_proppages/message_box_answers.h"
#include "tests/ui_proppages/ui_fixture.h"
#include "ui/proppages/device_settings_form.h"
#include "ui/proppages/qh_scanner_qt_module.h"

namespace j82test {
namespace {

// Builds the supported-settings document, in which only the smallest power-off time varies. Its
// sleep range is 1 to 240 with a default of 15, and its power-off range ends at 4320 with a
// default of 0. SetUp also uses it as the scanner's current document, which is why each Value
// carries a text beside its range.
std::u16string Supported(const std::u16string& offMinimum)
{
    return u"<Scanner><HardwareSettings><SleepTimeout><Range><Value Minimum=\"1\" Maximum=\"240\" Step=\"1\" "
           u"Default=\"15\">15</Value></Range></SleepTimeout><OffTimeout><Range><Value Minimum=\"" +
           offMinimum +
           u"\" Maximum=\"4320\" Step=\"1\" Default=\"0\">240</Value></Range></OffTimeout>"
           u"</HardwareSettings></Scanner>";
}

// The information document with the counters given (name, text).
std::u16string Information(const std::vector<std::pair<std::u16string, std::u16string>>& extra, bool sleep = true,
                           bool off = true)
{
    // The serial number is in lower case on purpose: the page is expected to show it as AB12CD.
    // The names and values given are joined in without escaping, so they must not hold markup
    // characters.
    std::u16string doc =
        u"<PYRScanner><SerialNumber><![CDATA[ab12cd]]></SerialNumber>"
        u"<FirmwareVersion>1.20</FirmwareVersion><DriverVersion>1, 2, 3, 4</DriverVersion>"
        u"<TWAINDSVersion>5, 6, 7, 8</TWAINDSVersion>";
    // A timeout that is not wanted is left out as an element instead of being written as 0,
    // because for the power-off time 0 is a real value that means Never.
    if (sleep) doc += u"<PowerSaveTimeout>30</PowerSaveTimeout>";
    if (off) doc += u"<PowerOffTimeout>240</PowerOffTimeout>";
    for (const auto& [name, value] : extra) doc += u"<" + name + u">" + value + u"</" + name + u">";
    return doc + u"</PYRScanner>";
}

// Holds the Qt application and one page at a time over the scripted HAL in m_hal. The page reads
// the HAL, the registry, the ini file and the user's account while Page() runs, so a test scripts
// those first. What it changes after Page() affects only later refreshes and clicks.
class DevicePage : public PluginTest {
protected:
    void SetUp() override
    {
        // The base fixture comes first, then the application, since Qt allows no widget before its
        // QApplication exists.
        PluginTest::SetUp();
        m_app = std::make_unique<QApplication>(m_argc, m_argv);
        WriteDeviceKey(u"0001",
                       {{u"HAL_CLSID", kPageClsid}, {u"FriendlyName", u"Stravo J82 #1"}, {u"HAL_MODEL", u"J82"}});
        // The tests start as an elevated administrator, so the reset buttons are enabled unless a
        // test picks another account. The override outlives the page, so TearDown has to take it
        // back.
        platform::SetTokenAccountOverride(platform::TokenAccount::ElevatedAdministrator);
        m_hal.supported = Supported(u"0");
        m_hal.information = Information(
            {{u"RollerScanCount", u"10"}, {u"FrictionRollerCount", u"20"}, {u"ClearRollerScanCount", u"30"}});
        // The current settings start out equal to the supported ones: sleep 15, power off 240. The
        // information document says 30 for sleep, which lets a test tell which document a shown
        // value came from.
        m_hal.current = m_hal.supported;
    }
    void TearDown() override
    {
        // The page's widgets must be gone before the application is destroyed, so the order of
        // these two resets matters.
        m_page.reset();
        m_app.reset();
        platform::SetTokenAccountOverride(std::nullopt);
        PluginTest::TearDown();
    }
    // The page as the page manager makes it, given its device and its HAL.
    QHScannerQTModule& Page()
    {
        // The old page is destroyed before the next is built, so two pages never share the
        // scripted HAL here. References from an earlier Page() or Form() are dead from this point,
        // which is why the loops fetch them again in each pass.
        m_page.reset();
        m_page = std::make_unique<QHScannerQTModule>(nullptr, nullptr, this, 0, &Notify);
        QString clsid = QString::fromUtf16(kPageClsid);
        m_page->setGuid(clsid);
        // Release gives up the reference MakeFakeHal returned. The clicks that follow still reach
        // the HAL, so they depend on the page holding a reference of its own.
        IPYRHAL* hal = MakeFakeHal(m_hal);
        m_page->setModule_Instance(hal);
        hal->Release();
        return *m_page;
    }
    // Needs a page in m_page, and the reference lasts only as long as that page.
    Ui::QHScannerQTModuleConfigPanel& Form() { return *m_page->DeviceForm(); }
    // The page gets a real callback here, though these tests do not look at what it reports.
    // Changes are counted through the moduleSettingsHaveChanged signal instead.
    static void Notify(void*, int) {}
    // Writes the policy value into the 64-bit view of the registry. A failed ASSERT_EQ leaves just
    // this helper and not the calling test, which then goes on with the failure recorded.
    static void SetDisablePowerOff(DWORD value)
    {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Lumexa", 0, nullptr, 0,
                                  KEY_ALL_ACCESS | KEY_WOW64_64KEY, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        RegSetValueExW(key, u"DisablePowerOff", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), 4);
        RegCloseKey(key);
    }
    // A null value would make the profile writer delete the key, so a caller that wants the key
    // absent skips the call instead.
    static void WriteIni(const char16_t* section, const char16_t* key, const char16_t* value)
    {
        WritePrivateProfileStringW(section, key, value, ModelIniPath().c_str());
    }
    // Runs Qt's events for a while (the reminder's timer, the boxes).
    static void Pump(int ms) { QTest::qWait(ms); }

    // QApplication keeps references to the argument count and the argument array, so both are
    // members declared before m_app and outlive it. The array ends with a null pointer, as main's
    // does.
    int m_argc = 1;
    char m_name[8] = "tests";
    char* m_argv[2] = {m_name, nullptr};
    std::unique_ptr<QApplication> m_app;
    std::unique_ptr<QHScannerQTModule> m_page;
};

TEST_F(DevicePage, TheRefreshShowsTheScannersIdentityAndCounters)
{
    // The counters are taken as unsigned 32-bit numbers: -1 becomes 4294967295, -5 becomes
    // 4294967296 - 5 = 4294967291, and 3000000000 stays as it is although it is above the signed
    // range. Text that is no number counts as 0.
    m_hal.information = Information({{u"RollerScanCount", u"-1"},  // a 32-bit counter written signed
                                     {u"FrictionRollerCount", u"3000000000"},
                                     {u"ClearRollerScanCount", u"-5"},
                                     {u"ADFJamCount", u"junk"}});
    QHScannerQTModule& page = Page();
    EXPECT_EQ(Form().m_lblScnrCfgSerNumVal->text(), QStringLiteral("AB12CD"));
    EXPECT_EQ(Form().m_lblScnrCfgFwVersionVal->text(), QStringLiteral("1.20"));
    EXPECT_EQ(Form().m_lblScnrCfgDrvVersionVal->text(), QStringLiteral("1, 2, 3, 4"));
    EXPECT_EQ(Form().m_lblScnrCfgTwainVersionVal->text(), QStringLiteral("5, 6, 7, 8"));
    EXPECT_EQ(Form().m_lblScnrCfgRollerCtVal->text(), QStringLiteral("4294967295"));
    EXPECT_EQ(Form().m_lblScnrCfgFricCtVal->text(), QStringLiteral("3000000000"));
    EXPECT_EQ(Form().m_lblScnrCfgCleanedCtVal->text(), QStringLiteral("4294967291"));  // unsigned, as the rest
    EXPECT_EQ(Form().m_lblScnrCfgJamCtVal->text(), QStringLiteral("0"));
    EXPECT_EQ(Form().m_lblScnrCfgMultifeedCtVal->text(), QStringLiteral("X"));  // absent: left alone
    // The information document above names no limits, so these three are what the page uses
    // without any from the scanner. The reminder cases further down are built around the same
    // numbers.
    EXPECT_EQ(page.MaxRollerCount(), 200000);
    EXPECT_EQ(page.MaxFrictionRollerCount(), 80000);
    EXPECT_EQ(page.MaxCleanCount(), 5000);
    // isHidden tells a control that was hidden itself from one that is merely not on screen
    // because its window has not been shown. A check with isVisible could not tell the two apart.
    for (QWidget* hidden :
         std::initializer_list<QWidget*>{Form().m_btnScnrCfgJamCtReset, Form().m_chkFW, Form().m_btnUpdateFirmware,
                                         Form().m_lblScnrCfgAboutDofsVal}) {
        EXPECT_TRUE(hidden->isHidden()) << hidden->objectName().toStdString();
    }
    // A document that is no XML leaves the labels as they were.
    m_hal.information = u"<PYRScanner>";
    EXPECT_FALSE(page.GetScannerInfo());
    EXPECT_EQ(Form().m_lblScnrCfgSerNumVal->text(), QStringLiteral("AB12CD"));
}

// Runs three ways of failing for both kinds of user. The labels must keep the form's placeholders
// while the enabled states and tooltips still follow the account, so a user without rights gets no
// reset button merely because the read broke off early.
TEST_F(DevicePage, AFailedInformationRequestStillSetsWhatTheUsersRightsAllow)
{
    struct Failure {
        const char* what;
        HRESULT result;
        const char16_t* answer;
    };
    // The first case pairs the error with a well-formed document, so only the result can make the
    // refresh fail. The other two succeed as requests and fail on the content.
    const Failure failures[] = {
        {"an error result", E_FAIL, u"<PYRScanner/>"},
        {"an empty answer", S_OK, u""},
        {"no XML", S_OK, u"<PYRScanner>"},
    };
    const QString needAdmin = QStringLiteral("You need administrative privileges to reset this counter");
    const QString firmwareAdmin = QStringLiteral("You need administrative privileges to update scanner firmware");
    // The administrator comes last, so the page left over after the loop belongs to an
    // administrator and is used again below.
    for (const bool admin : {false, true}) {
        for (const Failure& failure : failures) {
            SCOPED_TRACE(testing::Message() << failure.what << (admin ? " (administrator)" : " (user)"));
            platform::SetTokenAccountOverride(admin ? platform::TokenAccount::ElevatedAdministrator
                                                    : platform::TokenAccount::OrdinaryUser);
            // Request 4 fetches the information document. Its result is set before Page(), so the
            // page's own first refresh fails as well as the explicit one.
            m_hal.results[4] = failure.result;
            m_hal.information = failure.answer;
            // The answers must be in place before the page is built, so that a box shown during
            // the first refresh would be caught and counted.
            MessageBoxAnswers answers;
            QHScannerQTModule& page = Page();
            EXPECT_FALSE(page.GetScannerInfo());
            const auto& f = Form();
            // Nothing of the scanner's is shown...
            EXPECT_EQ(f.m_lblScnrCfgSerNumVal->text(), QString(23, QLatin1Char('X')));
            EXPECT_EQ(f.m_lblScnrCfgCleanedCtVal->text(), QStringLiteral("X"));
            // ...but the controls follow the user as after a read.
            EXPECT_TRUE(f.m_chkScnrCfgWarning->isChecked());
            EXPECT_EQ(f.m_chkScnrCfgWarning->isEnabled(), admin);
            EXPECT_EQ(f.m_chkFW->isEnabled(), admin);
            EXPECT_EQ(f.m_btnScnrCfgRollerCtReset->isEnabled(), admin);
            EXPECT_EQ(f.m_btnScnrCfgFricCtReset->isEnabled(), admin);
            EXPECT_TRUE(f.m_btnScnrCfgCleanedCtReset->isEnabled());
            EXPECT_EQ(f.m_btnScnrCfgCleanedCtReset->toolTip(),
                      QStringLiteral("Reset the scan count back to 0 after the rollers have been cleaned"));
            EXPECT_EQ(f.m_btnScnrCfgRollerCtReset->toolTip(),
                      admin ? QStringLiteral("Reset the scan count back to 0 after the rollers have been replaced")
                            : needAdmin);
            EXPECT_EQ(f.m_btnScnrCfgMultifeedCtReset->toolTip(),
                      admin ? QStringLiteral("Reset the scan count to zero") : needAdmin);
            EXPECT_EQ(f.m_chkScnrCfgWarning->toolTip(),
                      admin ? QStringLiteral("Display a notification when it is time to clean or replace the rollers")
                            : firmwareAdmin);
            EXPECT_EQ(f.m_btnUpdateFirmware->toolTip(), admin ? QString() : firmwareAdmin);
            // The update button stays disabled for the administrator too, unlike the other
            // controls, whose state follows the account.
            EXPECT_FALSE(f.m_btnUpdateFirmware->isEnabled());
            // No limit has been read, so the placeholders remind of nothing.
            EXPECT_FALSE(page.ReminderScheduled());
            // Lets events already queued run once, so that a box posted for later would be seen by
            // the next check.
            Pump(0);
            EXPECT_TRUE(answers.Boxes().empty());
        }
    }
    // A later refresh that reads the document shows it, limits and reminder
    // included.
    m_hal.results.clear();
    // The same page is refreshed here, not a new one, which shows that a failed first read can be
    // made good. The feed roller count equals its limit of 200000, and reaching the limit is
    // enough to schedule the reminder.
    m_hal.information = Information(
        {{u"RollerScanCount", u"200000"}, {u"FrictionRollerCount", u"20"}, {u"ClearRollerScanCount", u"30"}});
    EXPECT_TRUE(m_page->GetScannerInfo());
    EXPECT_EQ(Form().m_lblScnrCfgSerNumVal->text(), QStringLiteral("AB12CD"));
    EXPECT_EQ(m_page->MaxRollerCount(), 200000);
    EXPECT_TRUE(m_page->ReminderScheduled());
}

// The spin box has no value outside its range, so Never needs a position of its own. That position
// lies just below the smallest real time and is shown through the special value text.
TEST_F(DevicePage, ThePowerOffRangeFollowsTheSupportedMinimumAndThePolicy)
{
    struct Case {
        const char16_t* minimum;
        DWORD disablePowerOff;
        int spinMinimum;
        int value;
        bool never;  // the lowest position shows "Never"
        bool enabled;
    };
    // With a minimum of 0, times start at 15 and 14 stands for Never. A minimum of 5 is raised to
    // 15 and offers no Never, while 20 is above 15 and is kept. With the policy set, the range
    // starts at 0, the value is 0 instead of the scanner's 240, and the row is disabled.
    const Case cases[] = {
        {u"0", 0, 14, 240, true, true},
        {u"5", 0, 15, 240, false, true},
        {u"20", 0, 20, 240, false, true},
        {u"0", 1, 0, 0, false, false},
    };
    for (const Case& c : cases) {
        // Each case writes the policy, 0 included, so no case relies on what the registry held
        // before. It must be written before Page(), which reads it.
        SetDisablePowerOff(c.disablePowerOff);
        m_hal.supported = Supported(c.minimum);
        Page();
        QSpinBox* off = Form().m_spnScnrCfgPwrOff;
        EXPECT_EQ(off->minimum(), c.spinMinimum) << platform::Narrow(c.minimum);
        EXPECT_EQ(off->value(), c.value);
        EXPECT_EQ(off->maximum(), 4320);
        // Compares with the flag in both directions, so a Never left on a range without that
        // position fails as well.
        EXPECT_EQ(off->specialValueText() == QStringLiteral("Never"), c.never);
        EXPECT_EQ(off->isEnabled(), c.enabled);
        EXPECT_EQ(Form().m_btnScnrCfgOffTimeoutSet->isEnabled(), c.enabled);
        EXPECT_EQ(off->toolTip(), c.enabled ? QStringLiteral("Input the number of minutes you want the scanner to "
                                                             "wait before it turns itself off")
                                            : QStringLiteral("This value cannot be adjusted"));
        // The 30 comes from the information document, since the supported one says 15. The policy
        // touches the power-off row alone, so the sleep row looks the same in all the cases.
        EXPECT_EQ(Form().m_spnScnrCfgPwrSave->value(), 30);
        EXPECT_EQ(Form().m_spnScnrCfgPwrSave->maximum(), 240);
    }
}

TEST_F(DevicePage, MissingTimeoutsDisableTheSleepRowAndHideThePowerOffRow)
{
    // The supported document still gives both ranges, so it is the scanner's missing values that
    // switch the rows off. The two rows differ: sleep stays visible but disabled, while power off
    // disappears with its label and both buttons.
    m_hal.information = Information({}, false, false);
    Page();
    EXPECT_FALSE(Form().m_spnScnrCfgPwrSave->isEnabled());
    EXPECT_FALSE(Form().m_btnScnrCfgTimeoutReset->isEnabled());
    EXPECT_FALSE(Form().m_spnScnrCfgPwrSave->isHidden());
    EXPECT_EQ(Form().m_btnScnrCfgTimeoutSet->toolTip(), QStringLiteral("This value cannot be set"));
    EXPECT_EQ(Form().m_btnScnrCfgTimeoutReset->toolTip(), QStringLiteral("This value cannot be reset"));
    for (QWidget* w :
         std::initializer_list<QWidget*>{Form().m_spnScnrCfgPwrOff, Form().m_lblScnrCfgPwrOff,
                                         Form().m_btnScnrCfgOffTimeoutSet, Form().m_btnScnrCfgOffTimeoutReset}) {
        EXPECT_TRUE(w->isHidden()) << w->objectName().toStdString();
    }
}

TEST_F(DevicePage, TheCountersResetsAndTooltipsFollowTheUser)
{
    struct Case {
        platform::TokenAccount account;
        bool admin;
    };
    // An administrator whose token is filtered counts as an ordinary user here. What matters is
    // the elevated token, not membership of the group.
    const Case cases[] = {{platform::TokenAccount::OrdinaryUser, false},
                          {platform::TokenAccount::FilteredAdministrator, false},
                          {platform::TokenAccount::ElevatedAdministrator, true}};
    const QString needAdmin = QStringLiteral("You need administrative privileges to reset this counter");
    for (const Case& c : cases) {
        platform::SetTokenAccountOverride(c.account);
        Page();
        const auto& f = Form();
        EXPECT_EQ(f.m_btnScnrCfgRollerCtReset->isEnabled(), c.admin);
        EXPECT_EQ(f.m_btnScnrCfgFricCtReset->isEnabled(), c.admin);
        EXPECT_TRUE(f.m_btnScnrCfgCleanedCtReset->isEnabled());  // everyone cleans
        EXPECT_EQ(f.m_chkScnrCfgWarning->isEnabled(), c.admin);
        EXPECT_EQ(f.m_btnScnrCfgCleanedCtReset->toolTip(),
                  QStringLiteral("Reset the scan count back to 0 after the rollers have been cleaned"));
        EXPECT_EQ(f.m_btnScnrCfgRollerCtReset->toolTip(),
                  c.admin ? QStringLiteral("Reset the scan count back to 0 after the rollers have been replaced")
                          : needAdmin);
        EXPECT_EQ(f.m_btnScnrCfgFricCtReset->toolTip(),
                  c.admin ? QStringLiteral("Reset the scan count back to 0 after the pad has been replaced")
                          : needAdmin);
        EXPECT_EQ(f.m_btnScnrCfgJamCtReset->toolTip(),
                  c.admin ? QStringLiteral("Reset the scan count to zero") : needAdmin);
        EXPECT_EQ(f.m_chkFW->toolTip(),
                  c.admin ? QString()
                          : QStringLiteral("You need administrative privileges to update scanner firmware"));
        EXPECT_EQ(f.m_chkScnrCfgWarning->toolTip(),
                  c.admin ? QStringLiteral("Display a notification when it is time to clean or replace the rollers")
                          : QStringLiteral("You need administrative privileges to update scanner firmware"));

        // A disabled button is no lock: the page itself refuses the
        // administrator's counters, and resets the cleaning count for all.
        MessageBoxAnswers answers;
        m_hal.controls.clear();
        // The slot is called by name because click() does nothing on a disabled button, and so
        // could not show that the page itself refuses. Page and caller are on the same thread, so
        // the slot has finished when this returns.
        QMetaObject::invokeMethod(m_page.get(), "on_m_btnScnrCfgRollerCtReset_clicked");
        EXPECT_EQ(m_hal.Count(19), c.admin ? 1 : 0);
        EXPECT_EQ(answers.Texts(), c.admin ? std::vector<QString>{} : std::vector<QString>{needAdmin});
        f.m_btnScnrCfgCleanedCtReset->click();
        // Request 19 is the counter reset. The count includes the roller reset above: an
        // administrator has now sent two, the other users one.
        EXPECT_EQ(m_hal.Count(19), c.admin ? 2 : 1);
        EXPECT_EQ(m_hal.LastInput(19), u"/PYRScanner/ClearRollerScanCount");
        EXPECT_EQ(m_hal.controls.back().code == 19 || m_hal.Count(4) > 0, true);
    }
}

// A reset takes the scanner's lock, sends request 19 with the counter's path and a zero, unlocks
// and reads the information again. The cases make either the lock or the reset fail and check how
// far that chain got.
TEST_F(DevicePage, ACounterResetLocksSendsZeroUnlocksAndShowsWhatFailed)
{
    struct Case {
        HRESULT lock;
        HRESULT reset;
        const char* text;  // nullptr: no box
    };
    // 170 and 12 are positive, so FAILED() would take them for success; the page has to treat
    // anything other than S_OK as a failure. A lock result of 170 has its own text, while the
    // other failures share one.
    const Case cases[] = {
        {S_OK, S_OK, nullptr},
        {170, S_OK, "The scanner is in use by another application."},
        {E_ACCESSDENIED, S_OK, "No connection with device"},
        {S_OK, 12, "No connection with device"},      // the driver failed
        {S_OK, E_FAIL, "No connection with device"},  // a COM error
    };
    for (const Case& c : cases) {
        Page();
        int changes = 0;
        QObject::connect(m_page.get(), &QHScannerQTModule::moduleSettingsHaveChanged, [&](QObject*) { ++changes; });
        // The failures are scripted after Page(), so the page's first refresh works normally and
        // only the click meets them.
        m_hal.lockResult = c.lock;
        m_hal.results[19] = c.reset;
        m_hal.controls.clear();
        // The fake HAL's unlock count is not cleared between the cases, so the click is judged by
        // the difference.
        const int unlocks = m_hal.unlocks;
        MessageBoxAnswers answers;
        Form().m_btnScnrCfgFricCtReset->click();
        EXPECT_EQ(answers.Texts(),
                  c.text != nullptr ? std::vector<QString>{QString::fromLatin1(c.text)} : std::vector<QString>{})
            << c.lock << " " << c.reset;
        if (c.text != nullptr) {
            EXPECT_EQ(answers.Boxes()[0].title, QStringLiteral("Error Occurred"));
        }
        // Without the lock nothing is sent. The next check shows the matching rule for the unlock:
        // none after a refused lock, but exactly one after a reset that failed, so the scanner
        // does not stay locked.
        EXPECT_EQ(m_hal.Count(19), c.lock == S_OK ? 1 : 0);
        EXPECT_EQ(m_hal.unlocks - unlocks, c.lock == S_OK ? 1 : 0);
        // Listeners hear of a change only when the reset went through, and only then are the
        // counters read again.
        EXPECT_EQ(changes, c.text == nullptr ? 1 : 0);
        EXPECT_EQ(m_hal.Count(4), c.text == nullptr ? 1 : 0);  // the new counts
        if (c.lock == S_OK) {
            // The reset must be the first request of the click, ahead of the refresh that shows
            // the new counts. The zero travels as a VT_UI4 input beside the path of the counter.
            const auto& reset = m_hal.controls.front();
            EXPECT_EQ(reset.xmlIn, u"/PYRScanner/FrictionRollerCount");
            EXPECT_EQ(reset.inType, VT_UI4);
            EXPECT_EQ(reset.inValue, 0u);
        }
        // Puts the script back to success, so that the next case's Page() and its refresh start
        // clean.
        m_hal.lockResult = S_OK;
        m_hal.results.clear();
    }
}

// The sleep time must not exceed the power-off time unless that is 0, which means Never. Whichever
// of the two is set wins, and the other is moved to meet it.
TEST_F(DevicePage, SetAndResetKeepTheSleepTimeWithinAPowerOffTime)
{
    // Builds both the document the scanner reports and the one expected back. They are compared as
    // whole strings, so the page must change the two numbers and leave elements and attributes
    // exactly as they were.
    auto current = [](int sleep, int off) {
        return u"<Scanner><HardwareSettings><SleepTimeout><Range><Value Default=\"15\">" +
               platform::Widen(std::to_string(sleep)) +
               u"</Value></Range></SleepTimeout><OffTimeout><Range><Value Default=\"0\">" +
               platform::Widen(std::to_string(off)) + u"</Value></Range></OffTimeout></HardwareSettings></Scanner>";
    };
    struct Case {
        bool powerOff;
        bool reset;
        int sleep, off;  // the scanner's
        int spin;        // the value typed (ignored by a reset)
        int sentSleep, sentOff;
    };
    // In the first row the scanner has sleep 15 and power off 20. Setting sleep to 30 passes 20,
    // so 30 and 30 are sent. In the third row, power off 20 falls below sleep 30, so both become
    // 20. A power-off time of 0 is not taken as smaller than the sleep time.
    const Case cases[] = {
        {false, false, 15, 20, 30, 30, 30},  // sleep above the power-off time raises it
        {false, false, 15, 0, 30, 30, 0},    // a power-off time of Never stays
        {true, false, 30, 240, 20, 20, 20},  // power off below the sleep time lowers it
        {true, false, 15, 240, 0, 15, 0},    // Never leaves the sleep time
        {false, true, 40, 240, 0, 15, 240},  // reset: the default 15
        {true, true, 15, 240, 0, 15, 0},     // reset: the default 0, Never
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.powerOff << c.reset << " " << c.sleep << " " << c.off << " " << c.spin);
        Page();
        // Replaced after the page was built, so the values sent show that a click works from the
        // scanner's current document and not from what was read at the start.
        m_hal.current = current(c.sleep, c.off);
        m_hal.controls.clear();
        QSpinBox* spin = c.powerOff ? Form().m_spnScnrCfgPwrOff : Form().m_spnScnrCfgPwrSave;
        // setValue keeps to the box's range. The typed 0 therefore lands on 14, the Never position
        // for a supported minimum of 0, and the page must send it as 0 and not as 14.
        if (!c.reset) spin->setValue(c.spin);
        QPushButton* button = c.powerOff
                                  ? (c.reset ? Form().m_btnScnrCfgOffTimeoutReset : Form().m_btnScnrCfgOffTimeoutSet)
                                  : (c.reset ? Form().m_btnScnrCfgTimeoutReset : Form().m_btnScnrCfgTimeoutSet);
        MessageBoxAnswers answers;
        button->click();
        EXPECT_TRUE(answers.Boxes().empty());
        // Stops here when nothing was sent, since the next line looks at the last request 8.
        ASSERT_EQ(m_hal.Count(8), 1);
        EXPECT_EQ(m_hal.LastInput(8), current(c.sentSleep, c.sentOff));
        EXPECT_TRUE(button->isEnabled());
    }
}

TEST_F(DevicePage, TheHalsResultsOfASetAreShownAsTheirTexts)
{
    struct Case {
        LONG code;  // the request that fails
        HRESULT result;
        const char* text;
    };
    // Request 8 carries the changed document to the scanner, and a set also depends on request 7.
    // Either one failing gives the user the same texts as a counter reset does: 170 means in use,
    // anything else no connection.
    const Case cases[] = {
        {8, 170, "The scanner is in use by another application."},
        {7, 170, "The scanner is in use by another application."},
        {8, 12, "No connection with device"},
        {7, E_FAIL, "No connection with device"},
    };
    for (const Case& c : cases) {
        Page();
        m_hal.results[c.code] = c.result;
        MessageBoxAnswers answers;
        Form().m_btnScnrCfgTimeoutSet->click();
        EXPECT_EQ(answers.Texts(), std::vector<QString>{QString::fromLatin1(c.text)}) << c.code << " " << c.result;
        m_hal.results.clear();
    }
    // A current document without the sleep element.
    Page();
    // Both requests succeed here, but there is no sleep element to change. Set and Reset must each
    // report that, so two boxes are expected.
    m_hal.current = u"<Scanner/>";
    MessageBoxAnswers answers;
    Form().m_btnScnrCfgTimeoutSet->click();
    Form().m_btnScnrCfgTimeoutReset->click();
    EXPECT_EQ(answers.Texts(), (std::vector<QString>{QStringLiteral("No connection with device"),
                                                     QStringLiteral("No connection with device")}));
    // Without a HAL.
    m_page = std::make_unique<QHScannerQTModule>(nullptr, nullptr, this, 0, &Notify);
    answers.Clear();
    Form().m_btnScnrCfgOffTimeoutSet->click();
    Form().m_btnScnrCfgCleanedCtReset->click();
    EXPECT_EQ(answers.Texts(), (std::vector<QString>{QStringLiteral("No connection with device"),
                                                     QStringLiteral("No connection with device")}));
}

TEST_F(DevicePage, OnlyAMaintenanceWarningOfOneTicksTheReminderSwitch)
{
    struct Case {
        const char16_t* stored;  // nullptr: absent
        bool ticked;
    };
    // An absent key counts as on. A stored value must be exactly 1, so 2 leaves the switch off,
    // unlike the driver page's switches, where any non-zero value counts as on.
    const Case cases[] = {{nullptr, true}, {u"1", true}, {u"2", false}, {u"0", false}};
    for (const Case& c : cases) {
        // Removing the whole file makes the first case truly absent and keeps a value from one
        // case out of the next.
        std::filesystem::remove(platform::HostPathOf(ModelIniPath()));
        if (c.stored != nullptr) WriteIni(u"TWAIN", u"MaintenanceWarning", c.stored);
        Page();
        EXPECT_EQ(Form().m_chkScnrCfgWarning->isChecked(), c.ticked) << (c.stored ? "stored" : "absent");
    }
    // The apply writes the switch back as 0 or 1, and the firmware check per user.
    Form().m_chkScnrCfgWarning->setChecked(true);
    Form().m_chkFW->setChecked(false);
    m_page->ApplyChanges();
    // The default of 9 tells a key that was never written from a stored 0 or 1.
    EXPECT_EQ(GetPrivateProfileIntW(u"TWAIN", u"MaintenanceWarning", 9, ModelIniPath().c_str()), 1u);
    EXPECT_FALSE(m_page->IsFirmwareCheckEnabled());
}

TEST_F(DevicePage, RemindersNameTheCounterThatReachedItsLimitOncePerPage)
{
    struct Case {
        const char16_t* roller;
        const char16_t* friction;
        const char16_t* cleaned;
        std::vector<std::pair<const char*, const char*>> boxes;  // title, counter named
    };
    const char* replace = "The rollers need to be replaced";
    const char* clean = "The rollers need to be cleaned";
    // The limits are 200000 for the feed roller, 80000 for the friction roller and 5000 for
    // cleaning, and reaching one is enough. A due cleaning comes alone: 300000 with 6000 names
    // only the cleaning count. Both rollers can be named in one reminder, feed roller first.
    // Counts written as negative or too large for 32 bits must still end up above their limits.
    const Case cases[] = {
        {u"200000", u"50000", u"100", {{replace, "Feed roller count"}}},
        {u"200000", u"80000", u"100", {{replace, "Feed roller count"}, {replace, "Friction roller count"}}},
        {u"100", u"50000", u"5000", {{clean, "Count since last cleaned"}}},
        {u"300000", u"50000", u"6000", {{clean, "Count since last cleaned"}}},
        {u"100", u"90000", u"100", {{replace, "Friction roller count"}}},
        {u"100", u"100", u"100", {}},
        {u"-1", u"100", u"100", {{replace, "Feed roller count"}}},  // above 2147483647
        {u"100", u"100", u"9999999999", {{clean, "Count since last cleaned"}}},
        {u"100", u"100", u"-5", {{clean, "Count since last cleaned"}}},  // 4294967291
    };
    for (const Case& c : cases) {
        m_hal.information = Information({{u"RollerScanCount", c.roller},
                                         {u"FrictionRollerCount", c.friction},
                                         {u"ClearRollerScanCount", c.cleaned}});
        MessageBoxAnswers answers;
        QHScannerQTModule& page = Page();
        // The refresh scheduled the reminder when a limit was reached; it
        // runs once, whatever else refreshes the page meanwhile.
        EXPECT_EQ(page.ReminderScheduled(), !c.boxes.empty());
        if (page.ReminderScheduled()) {
            // Refreshes before and after the reminder must neither add a second one nor schedule
            // it anew. The timer's slot is called directly to save the wait, and its second call
            // must show nothing.
            page.GetScannerInfo();
            page.onMaintenanceTimer1();
            page.GetScannerInfo();
            EXPECT_FALSE(page.ReminderScheduled());
            page.onMaintenanceTimer1();
        }
        std::vector<std::pair<std::string, std::string>> shown;
        for (const auto& box : answers.Boxes()) {
            EXPECT_EQ(box.icon, QMessageBox::Information);
            // Cuts out the counter's name between the first pair of quotation marks. If a text had
            // none, open would be -1 and mid(0, -1) would return the whole text, so the comparison
            // fails with a readable message.
            const int open = box.text.indexOf(QLatin1Char('"'));
            shown.emplace_back(
                box.title.toStdString(),
                box.text.mid(open + 1, box.text.indexOf(QLatin1Char('"'), open + 1) - open - 1).toStdString());
        }
        // The expected pairs are turned into std::string, because comparing const char pointers
        // would compare addresses.
        std::vector<std::pair<std::string, std::string>> expected;
        for (const auto& [title, counter] : c.boxes) expected.emplace_back(title, counter);
        EXPECT_EQ(shown, expected) << platform::Narrow(c.roller) << " " << platform::Narrow(c.friction) << " "
                                   << platform::Narrow(c.cleaned);
        // A page that has shown its reminder is no longer armed, while one whose counters are
        // below their limits stays armed for a later refresh.
        EXPECT_EQ(page.ReminderArmed(), c.boxes.empty());
    }
    // The reminder's own timer: two seconds after the refresh, one box.
    m_hal.information =
        Information({{u"RollerScanCount", u"200000"}, {u"FrictionRollerCount", u"1"}, {u"ClearRollerScanCount", u"1"}});
    MessageBoxAnswers answers;
    QHScannerQTModule& page = Page();
    page.GetScannerInfo();
    // The first wait ends half a second before the timer is due and the second runs a full second
    // past it, which leaves room for a slow machine. The extra refresh above must not lead to a
    // second box.
    Pump(1500);
    EXPECT_TRUE(answers.Boxes().empty());
    Pump(1500);
    ASSERT_EQ(answers.Boxes().size(), 1u);
    EXPECT_EQ(answers.Boxes()[0].text,
              QStringLiteral("After you have replaced the rollers, click the reset button next to the \"Feed roller "
                             "count\" counter to reset the roller scan count back to 0. This message will no longer be "
                             "displayed after you click the reset button."));
    // The switch off: no reminder.
    WriteIni(u"TWAIN", u"MaintenanceWarning", u"0");
    EXPECT_FALSE(Page().ReminderScheduled());
}

}  // namespace
}  // namespace j82test
