// The page base's services on a page object of this process: the
// administrator checks for the three kinds of user, the device key, HWProps.ini,
// the firmware updater's per-user setting, HAL requests and settings edits,
// the host's callback, starting a program and the spin-box alignment.
#include <QApplication>
#include <QSpinBox>
#include <QTimer>
#include <filesystem>
#include <fstream>

#include "platform/files/files.h"
#include "platform/files/windows_path.h"
#include "platform/registry/registry.h"
#include "platform/services/tokens.h"
#include "platform/windows.h"
#include "tests/common/program_folder.h"
#include "tests/common/scoped_time_scale.h"
#include "tests/ui_proppages/ui_fixture.h"
#include "ui/proppages/qh_scanner_qt_module.h"

namespace j82test {
namespace {

// The upper-case hex digits matter: the device key test lower-cases this text to get one that must
// not match.
constexpr const char16_t* kClsid = u"{3C6F3A55-2B4E-4F38-9C3A-1D2E3F405162}";

// What the host's callback last received, and how often it ran.
struct Notified {
    void* context = nullptr;
    int changed = 0;
    int calls = 0;
};

// The context is cast without a check, so a page given this callback must also be given a Notified
// as its context. Storing the pointer lets a test verify that it came back unchanged.
void Record(void* context, int changed)
{
    auto* notified = static_cast<Notified*>(context);
    notified->context = context;
    notified->changed = changed;
    ++notified->calls;
}

// Gives each test a QApplication and device key 0001 carrying kClsid; tests add further keys or
// values to that.
class PageBase : public PluginTest {
protected:
    void SetUp() override
    {
        PluginTest::SetUp();
        m_app = std::make_unique<QApplication>(m_argc, m_argv);
        WriteDeviceKey(u"0001", {{u"HAL_CLSID", kClsid}, {u"FriendlyName", u"Stravo J82 #2"}, {u"HAL_MODEL", u"J82"}});
    }
    void TearDown() override
    {
        // Widgets must be destroyed while the QApplication still exists, so the page goes first.
        m_page.reset();
        m_app.reset();
        // The account override belongs to no fixture object and would otherwise carry over into
        // the next test.
        platform::SetTokenAccountOverride(std::nullopt);
        PluginTest::TearDown();
    }
    // Each call replaces the page, so a reference from an earlier call dangles afterwards. No HAL
    // is attached here; tests that need one call setModule_Instance themselves.
    QHScannerQTModule& Page(int index = 0, HWPropPageNotify notify = &Record)
    {
        m_page = std::make_unique<QHScannerQTModule>(nullptr, nullptr, &m_notified, index, notify);
        QString clsid = QString::fromUtf16(kClsid);
        m_page->setGuid(clsid);
        return *m_page;
    }
    // Reads the raw file instead of going through the page, so that the byte order mark is
    // visible.
    std::string IniBytes() { return ReadTextFile(platform::HostPathOf(ModelIniPath())); }

    int m_argc = 1;
    char m_name[8] = "tests";
    char* m_argv[2] = {m_name, nullptr};
    std::unique_ptr<QApplication> m_app;
    std::unique_ptr<QHScannerQTModule> m_page;
    Notified m_notified;
};

TEST_F(PageBase, AdministratorChecksTellTheThreeKindsOfUserApart)
{
    struct Case {
        platform::TokenAccount account;
        bool admin;
        bool inGroup;
    };
    const Case cases[] = {
        {platform::TokenAccount::OrdinaryUser, false, false},
        {platform::TokenAccount::FilteredAdministrator, false, true},
        {platform::TokenAccount::ElevatedAdministrator, true, true},
    };
    QHScannerQTModule& page = Page();
    // The same page serves all three accounts, so an answer remembered from the first one would
    // fail the later rows.
    for (const Case& c : cases) {
        platform::SetTokenAccountOverride(c.account);
        EXPECT_EQ(page.IsUserAdmin(), c.admin) << static_cast<int>(c.account);
        EXPECT_EQ(page.IsUserInAdminGroup(), c.inGroup) << static_cast<int>(c.account);
    }
}

TEST_F(PageBase, TheDeviceKeyIsTheFirstWhoseClsidMatchesExactly)
{
    // Together with key 0001 from SetUp this gives three keys: 0000 has no class identifier and
    // must be passed over, 0001 matches, and 0002 matches as well but comes later.
    WriteDeviceKey(u"0000", {{u"FriendlyName", u"no HAL_CLSID"}});
    WriteDeviceKey(u"0002", {{u"HAL_CLSID", kClsid}, {u"FriendlyName", u"second"}, {u"CombineWith", u"J82B"}});
    QHScannerQTModule& page = Page();
    EXPECT_EQ(page.FindDeviceKey(),
              u"SYSTEM\\CurrentControlSet\\Control\\Class\\{6BDD1FC6-810F-11D0-BEC7-08002BE2092F}\\0001");
    EXPECT_EQ(page.FriendlyName(), u"Stravo J82 #2");
    EXPECT_EQ(page.HalModel(), u"J82");
    // A value the key does not have reads as empty text.
    EXPECT_EQ(page.ReadDeviceKeyValue(u"SymbolicName"), u"");
    EXPECT_EQ(page.SheetTitle(), QStringLiteral("Stravo J82 #2 Properties"));
    std::u16string modelFolder;
    ASSERT_TRUE(GetProgramFilesX86Folder(u"J82", modelFolder));
    EXPECT_EQ(page.DriverFolder(), modelFolder);
    // 0001 has no CombineWith; the second key with the same text is not looked at.
    EXPECT_FALSE(page.HasCombineWith());
    // Adds to the values already in 0001; the key must still be found by its HAL_CLSID for the
    // next check to hold.
    WriteDeviceKey(u"0001", {{u"CombineWith", u"J82B"}});
    EXPECT_TRUE(page.HasCombineWith());

    // Case matters.
    QString lower = QString::fromUtf16(kClsid).toLower();
    // No key matches the lower-case text, and the lookups that depend on the key then give empty
    // or false instead of failing.
    page.setGuid(lower);
    EXPECT_EQ(page.FindDeviceKey(), u"");
    EXPECT_EQ(page.FriendlyName(), u"");
    EXPECT_FALSE(page.HasCombineWith());
}

TEST_F(PageBase, ANewIniFileStartsWithTheByteOrderMarkAndOnlyAnAdministratorWritesIt)
{
    const std::string host = platform::HostPathOf(ModelIniPath());
    QHScannerQTModule& page = Page();
    // Being in the administrators group is not enough: the filtered account is refused like the
    // ordinary one, and the refused write must not leave a file behind.
    for (auto account : {platform::TokenAccount::OrdinaryUser, platform::TokenAccount::FilteredAdministrator}) {
        platform::SetTokenAccountOverride(account);
        EXPECT_FALSE(page.WriteIniInt(u"TWAIN_AutoXfer", 1));
        EXPECT_FALSE(std::filesystem::exists(host));
    }
    platform::SetTokenAccountOverride(platform::TokenAccount::ElevatedAdministrator);
    ASSERT_TRUE(page.WriteIniInt(u"TWAIN_AutoXfer", 1));
    // The second write finds a file that already has content, which is what the check for a single
    // mark relies on.
    ASSERT_TRUE(page.WriteIniString(u"DriversProfile", u"Office", u"TWAIN"));
    const std::string bytes = IniBytes();
    // Stops the test before the bytes below are indexed in a file too short for them.
    ASSERT_GE(bytes.size(), 4u);
    EXPECT_EQ(static_cast<unsigned char>(bytes[0]), 0xFF);
    EXPECT_EQ(static_cast<unsigned char>(bytes[1]), 0xFE);
    EXPECT_NE(static_cast<unsigned char>(bytes[2]), 0xFF);  // one mark only
    EXPECT_EQ(page.GetIniInt(u"TWAIN_AutoXfer", 0, u"TWAIN"), 1);
    // The default differs from the stored text, so getting "Office" shows that the file was read.
    EXPECT_EQ(page.GetIniString(u"DriversProfile", u"@Last@used@", u"TWAIN"), u"Office");
    EXPECT_EQ(page.GetIniString(u"Missing", u"@Last@used@", u"TWAIN"), u"@Last@used@");

    // An existing file that is not empty gets no mark; an empty one does.
    std::filesystem::remove(host);
    // Narrow text without a mark. A mark put in front of it would make the bytes read as UTF-16,
    // and the existing MaxCleanCount would be lost.
    std::ofstream(host) << "[Counters]\r\nMaxCleanCount=10\r\n";
    ASSERT_TRUE(page.WriteIniInt(u"MaintenanceWarning", 0));
    // rfind with position 0 tests only the start of the text, so this says the file still begins
    // with its section.
    EXPECT_EQ(IniBytes().rfind("[Counters]", 0), 0u);
    // 10 comes from the file; 5000 would mean that the entry was not found.
    EXPECT_EQ(page.GetIniInt(u"MaxCleanCount", 5000, u"Counters"), 10);
    std::filesystem::remove(host);
    std::ofstream(host).close();
    ASSERT_TRUE(page.WriteIniInt(u"MaintenanceWarning", 1));
    EXPECT_EQ(static_cast<unsigned char>(IniBytes()[0]), 0xFF);
}

TEST_F(PageBase, TheFirmwareUpdaterKeyDropsTheInstanceNumberAndNotAskingTwoDisablesTheCheck)
{
    struct Case {
        const char16_t* friendlyName;
        const char16_t* key;
    };
    // The cut falls one character before the "#", whatever stands there. In "Stravo J82 #2" the
    // "#" is at index 11, so 10 characters stay and the space goes too; in "AB#1" it is at index
    // 2, so only "A" stays. In "A#1" it is at index 1 and nothing is cut.
    const Case cases[] = {
        {u"Stravo J82 #2", u"Software\\Lumexa\\FWUpdater\\Stravo J82"},
        {u"Stravo J82", u"Software\\Lumexa\\FWUpdater\\Stravo J82"},
        {u"A#1", u"Software\\Lumexa\\FWUpdater\\A#1"},  // a "#" before the third character stays
        {u"AB#1", u"Software\\Lumexa\\FWUpdater\\A"},
    };
    for (const Case& c : cases) {
        WriteDeviceKey(u"0001", {{u"FriendlyName", c.friendlyName}});
        EXPECT_EQ(Page().FirmwareUpdaterKey(), c.key) << platform::Narrow(c.friendlyName);
    }

    WriteDeviceKey(u"0001", {{u"FriendlyName", u"Stravo J82 #2"}});
    QHScannerQTModule& page = Page();
    EXPECT_TRUE(page.IsFirmwareCheckEnabled());  // nothing stored
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Lumexa\\FWUpdater\\Stravo J82", 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    // Only 2 turns the check off. The 0 after it shows that the value is read again on each call,
    // and leaves 0 stored for the step that follows the loop.
    for (const auto& [stored, enabled] : std::vector<std::pair<DWORD, bool>>{{1, true}, {2, false}, {0, true}}) {
        // A REG_DWORD is stored low byte first, so the small values used here fit in the first
        // byte.
        const BYTE bytes[4] = {static_cast<BYTE>(stored), 0, 0, 0};
        RegSetValueExW(key, u"NotAsking", 0, REG_DWORD, bytes, 4);
        EXPECT_EQ(page.IsFirmwareCheckEnabled(), enabled) << stored;
    }
    // The page writes what the firmware-update program reads back.
    page.setNotAsking(2);
    DWORD type = 0;
    DWORD value = 0;
    DWORD size = sizeof value;
    // The loop left 0 in the registry, so a 2 read here can only come from the page.
    ASSERT_EQ(RegQueryValueExW(key, u"NotAsking", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
    EXPECT_EQ(value, 2u);
    EXPECT_FALSE(page.IsFirmwareCheckEnabled());
    page.setNotAsking(0);
    EXPECT_TRUE(page.IsFirmwareCheckEnabled());
    RegCloseKey(key);
}

TEST_F(PageBase, AChangeReachesTheHostOnlyThroughACallbackItGave)
{
    QHScannerQTModule& page = Page();
    page.MarkPageChanged();
    EXPECT_EQ(m_notified.calls, 1);
    EXPECT_EQ(m_notified.context, &m_notified);
    EXPECT_EQ(m_notified.changed, 1);
    EXPECT_TRUE(page.IsChanged());

    // The first page is destroyed by this call, so its reference must not be used below. The new
    // page still has m_notified as context but no callback, and so does not count itself as
    // changed either.
    QHScannerQTModule& silent = Page(0, nullptr);
    silent.MarkPageChanged();
    EXPECT_FALSE(silent.IsChanged());
    EXPECT_EQ(m_notified.calls, 1);
}

TEST_F(PageBase, HalRequestsPassTheHalsResultAndFreeAnOrphanedAnswer)
{
    QHScannerQTModule& page = Page();
    // No HAL has been attached yet, and the request fails with a result instead of using a null
    // pointer.
    EXPECT_EQ(page.SendHALControl(7, nullptr, nullptr, nullptr, nullptr), E_NOINTERFACE);
    IPYRHAL* hal = MakeFakeHal(m_hal);
    page.setModule_Instance(hal);
    // The page holds a reference of its own, so the test gives up the one from MakeFakeHal at
    // once.
    hal->Release();
    // The journal's current is empty, so the fake answers code 7 with this text although the
    // caller passes no place for it.
    m_hal.orphan = u"<Settings/>";
    EXPECT_EQ(page.SendHALControl(7, nullptr, nullptr, nullptr, nullptr), S_OK);  // the answer is freed
    // A positive number, which SUCCEEDED would accept; the page must hand on the exact value and
    // not reduce it to success or failure.
    m_hal.openResult = 170;
    EXPECT_EQ(page.SendHALControl(14, nullptr, nullptr, nullptr, nullptr), 170);
    BSTR out = nullptr;
    EXPECT_EQ(page.SendHALControl(6, nullptr, &out, nullptr, nullptr), S_OK);
    EXPECT_EQ(std::u16string(out, SysStringLen(out)), m_hal.supported);
    SysFreeString(out);
    // An object that is no HAL leaves the page without one.
    IDispatch* other = MakeOtherDispatch();
    page.setModule_Instance(other);
    other->Release();
    // The test's own reference is long gone, so the count reaches 0 only if the page released the
    // old HAL on taking the new object.
    EXPECT_EQ(m_hal.alive, 0);
    EXPECT_EQ(page.SendHALControl(7, nullptr, nullptr, nullptr, nullptr), E_NOINTERFACE);
}

TEST_F(PageBase, EnumerationEditsAreSentForAnAdministratorOnly)
{
    m_hal.supported =
        u"<Scanner><Paperweight><Enum><Value IsCurrent=\"true\">Off</Value><Value>On</Value></Enum></Paperweight>"
        u"</Scanner>";
    QHScannerQTModule& page = Page();
    IPYRHAL* hal = MakeFakeHal(m_hal);
    page.setModule_Instance(hal);
    hal->Release();
    int changes = 0;
    QObject::connect(&page, &QHScannerQTModule::moduleSettingsHaveChanged, [&](QObject*) { ++changes; });
    const QMap<QString, bool> values{{QStringLiteral("On"), true}, {QStringLiteral("Off"), false}};

    platform::SetTokenAccountOverride(platform::TokenAccount::FilteredAdministrator);
    EXPECT_EQ(page.SetEnumCurrentValues(QStringLiteral("/.//Paperweight"), values, true), E_ACCESSDENIED);
    // Called directly, without waiting for a timer, to show that the refused edit left nothing
    // pending to be sent.
    page.OnSettingsChangedTimer();
    EXPECT_EQ(m_hal.Count(8), 0);

    platform::SetTokenAccountOverride(platform::TokenAccount::ElevatedAdministrator);
    EXPECT_EQ(page.SetEnumCurrentValues(QStringLiteral("/.//Paperweight"), values, true), S_OK);
    // The request is in the journal as soon as the call returns. The assertion also guards back()
    // below, which needs a non-empty list.
    ASSERT_EQ(m_hal.Count(8), 1);
    // Refers into the journal's vector, where a further recorded call may move the elements; use
    // it only before the next request.
    const std::u16string& sent = m_hal.controls.back().xmlIn;
    // Both values are written out: Off was current in the document and must be cleared, not merely
    // joined by On.
    EXPECT_NE(sent.find(u"<Value IsCurrent=\"false\">Off</Value>"), std::u16string::npos) << platform::Narrow(sent);
    EXPECT_NE(sent.find(u"<Value IsCurrent=\"true\">On</Value>"), std::u16string::npos) << platform::Narrow(sent);
    // Counted since before the refused attempt, so this also shows that the refusal raised no
    // signal.
    EXPECT_EQ(changes, 1);
    // A value the document lacks sends nothing.
    EXPECT_EQ(page.SetEnumCurrentValues(QStringLiteral("/.//Paperweight"), {{QStringLiteral("Auto"), true}}, true),
              E_FAIL);
    EXPECT_EQ(m_hal.Count(8), 1);
}

TEST_F(PageBase, AStartedProgramIsWaitedForWhileQtsEventsRun)
{
    const std::u16string program = u"C:\\Tools\\j82-process-helper";
    const std::filesystem::path link = platform::HostPathOf(program);
    std::filesystem::create_directories(link.parent_path());
    // Makes the Windows path lead to the helper program in the tests' own folder.
    std::filesystem::create_symlink(ProgramFolder() + "/j82-process-helper", link);
    QHScannerQTModule& page = Page();
    EXPECT_EQ(page.RunProcessAndWait(program, u"C:\\Tools", u"exit 3", 0, -1), 3u);
    // The leading space must not change how the helper reads its arguments.
    EXPECT_EQ(page.RunProcessAndWait(program, u"C:\\Tools", u" exit 0", 0, 300), 0u);

    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(10);
    EXPECT_EQ(page.RunProcessAndWait(program, u"C:\\Tools", u"sleep 400", 0, -1), 0u);
    // A 10 ms timer needs only about 50 ms for five ticks; the low bound leaves room for a slow
    // machine.
    EXPECT_GE(ticks, 5) << "Qt's timers did not run during the wait";
    {
        // Still running when the wait ends: the exit code reads as still active.
        ScopedTimeScale fast(0.01);
        EXPECT_EQ(page.RunProcessAndWait(program, u"C:\\Tools", u"sleep 1500", 0, 10), 259u);
    }
    // A program that cannot be started yields the Windows error code in place of an exit code,
    // here 2, so a caller cannot tell it from a program that exits with 2.
    EXPECT_EQ(page.RunProcessAndWait(u"C:\\Tools\\missing", u"C:\\Tools", u"", 0, 1),
              static_cast<unsigned>(ERROR_FILE_NOT_FOUND));
}

TEST_F(PageBase, TheSecondSpinBoxIsPrefixedSoThatTheValuesLineUp)
{
    QHScannerQTModule& page = Page();
    struct Case {
        int first;
        int second;
        const char* prefix;
    };
    // Two spaces stand for each digit the second maximum lacks: 4320 has four digits and 60 has
    // two, giving four spaces; 99999 against 9 gives eight. A second box that is as wide or wider
    // gets none.
    const Case cases[] = {{4320, 60, "    "}, {60, 4320, ""}, {60, 60, ""}, {99999, 9, "        "}};
    for (const Case& c : cases) {
        QSpinBox first;
        QSpinBox second;
        // Only the maxima are set and both values stay 0, so the prefix has to come from the
        // ranges, not from the numbers shown.
        first.setMaximum(c.first);
        second.setMaximum(c.second);
        page.AlignSpinBoxPrefix(&first, &second);
        EXPECT_EQ(second.prefix(), QString::fromLatin1(c.prefix)) << c.first << " " << c.second;
    }
    // Missing boxes are accepted; the test passes if the call simply returns.
    page.AlignSpinBoxPrefix(nullptr, nullptr);
}

}  // namespace
}  // namespace j82test
