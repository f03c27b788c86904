// The driver settings page over HWProps.ini: the switches and the default
// preset read and written back, the presets offered from the user's presets
// folder, the WIA 1.0 question, and what a user without elevated
// administrator rights may do.
#include <QApplication>
#include <QCheckBox>
#include <filesystem>
#include <fstream>

#include "platform/files/files.h"
#include "platform/files/windows_path.h"
#include "platform/services/tokens.h"
#include "tests/ui_proppages/message_box_answers.h"
#include "tests/ui_proppages/ui_fixture.h"
#include "ui/proppages/drivers_config_form.h"
#include "ui/proppages/qh_scanner_qt_module.h"

namespace j82test {
namespace {

// A small document that the page accepts as a preset: a document source holding an image source
// holding a stream. Plain.xml below is well-formed but has no stream, and is not offered.
constexpr const char* kPreset =
    "<Scanner><DocumentSources><List><Item Name=\"DocumentSource\"><ImageSources><List>"
    "<Item Name=\"ImageSource\"><Streams><List><Item Name=\"Stream\"/></List></Streams></Item>"
    "</List></ImageSources></Item></List></DocumentSources></Scanner>";

// The context handed to the page. CountChange gets its address back with each notification, so the
// count belongs to the fixture and carries on when a page is replaced.
struct DriverPageChanges {
    int calls = 0;
};

void CountChange(void* context, int) { ++static_cast<DriverPageChanges*>(context)->calls; }

// Holds the application and one page, which is also loaded from the ini file. The ini values, the
// presets and the account must be set before Page(), because the load reads them. References from
// an earlier page end when the next takes its place.
class DriverPage : public PluginTest {
protected:
    void SetUp() override
    {
        PluginTest::SetUp();
        m_app = std::make_unique<QApplication>(m_argc, m_argv);
        WriteDeviceKey(u"0001",
                       {{u"HAL_CLSID", kPageClsid}, {u"FriendlyName", u"Stravo J82 #1"}, {u"HAL_MODEL", u"J82"}});
        platform::SetTokenAccountOverride(platform::TokenAccount::ElevatedAdministrator);
        // The same ini file as a host path, for the checks that remove it or read its bytes
        // without going through the profile functions.
        m_ini = platform::HostPathOf(ModelIniPath());
    }
    void TearDown() override
    {
        // The page goes before the application, since no widget may outlive its QApplication.
        m_page.reset();
        m_app.reset();
        platform::SetTokenAccountOverride(std::nullopt);
        PluginTest::TearDown();
    }
    // The page as the page manager makes it: built, given its device and
    // HAL, then loaded.
    QHScannerQTModule& Page(HWPropPageNotify notify = &CountChange)
    {
        m_page = std::make_unique<QHScannerQTModule>(nullptr, nullptr, &m_notified, 1, notify);
        QString clsid = QString::fromUtf16(kPageClsid);
        m_page->setGuid(clsid);
        IPYRHAL* hal = MakeFakeHal(m_hal);
        m_page->setModule_Instance(hal);
        hal->Release();
        m_page->LoadDriverSettings();
        return *m_page;
    }
    Ui::DriversConfig& Form() { return *m_page->DriverForm(); }
    // HWProps.ini's TWAIN section, written as UTF-16 by the profile writer.
    void WriteIni(const std::vector<std::pair<std::u16string, std::u16string>>& values)
    {
        for (const auto& [key, value] : values) {
            WritePrivateProfileStringW(u"TWAIN", key.c_str(), value.c_str(), ModelIniPath().c_str());
        }
    }
    // The default text tells a key that was never written from one stored empty.
    std::u16string Stored(const char16_t* key)
    {
        WCHAR text[1025] = {};
        GetPrivateProfileStringW(u"TWAIN", key, u"<absent>", text, 1025, ModelIniPath().c_str());
        return text;
    }
    // Before the first page exists the folder is worked out here; afterwards the page is asked.
    // Presets written before the page must turn up in its list, so both ways have to lead to the
    // same folder.
    void WritePreset(const std::string& name, const std::string& content = kPreset)
    {
        const std::string folder = m_page ? m_page->PresetsFolder().toStdString() : PresetsFolder();
        std::filesystem::create_directories(folder);
        std::ofstream(folder + "/" + name) << content;
    }
    static std::string PresetsFolder()
    {
        WCHAR local[MAX_PATH] = {};
        SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA, nullptr, 0, local);
        return platform::HostPathOf(local) + "/Lumexa/TWAIN/J82";
    }
    // Keeps the order of the box, so a comparison checks the order of the entries as well as the
    // names.
    QStringList Offered()
    {
        QStringList items;
        for (int i = 0; i < Form().m_cbxDriversProfile->count(); ++i) items << Form().m_cbxDriversProfile->itemText(i);
        return items;
    }

    int m_argc = 1;
    char m_name[8] = "tests";
    char* m_argv[2] = {m_name, nullptr};
    std::unique_ptr<QApplication> m_app;
    std::unique_ptr<QHScannerQTModule> m_page;
    DriverPageChanges m_notified;
    std::string m_ini;
};

TEST_F(DriverPage, TheStoredPresetChoosesTheSelectionAndOnlyPresetFilesAreOffered)
{
    WritePreset("Office.xml");
    WritePreset("LastUsed.xml");             // the last used settings are no preset
    WritePreset("Broken.xml", "<Scanner");   // no XML
    WritePreset("Plain.xml", "<Scanner/>");  // no stream
    WritePreset("Two\nLines.xml");           // a name the ini file cannot hold
    struct Case {
        const char16_t* stored;  // nullptr: absent
        const char* selected;
        const char16_t* written;  // after an apply without a change
    };
    // The two built-in choices are stored as special names and not as the texts shown. A preset
    // that is not among the files falls back to the last used settings, and the apply then
    // overwrites the unknown name with that choice.
    const Case cases[] = {
        {nullptr, "Last used settings", u"@Last@used@"},
        {u"_", "Default settings", u"_"},
        {u"Office", "Office", u"Office"},
        {u"Unknown", "Last used settings", u"@Last@used@"},
    };
    for (const Case& c : cases) {
        // The previous case's apply wrote the file, so it is removed to make an absent key
        // possible again.
        std::filesystem::remove(m_ini);
        if (c.stored != nullptr) WriteIni({{u"DriversProfile", c.stored}});
        QHScannerQTModule& page = Page();
        EXPECT_EQ(Offered(), (QStringList{QStringLiteral("Default settings"), QStringLiteral("Last used settings"),
                                          QStringLiteral("Office")}));
        EXPECT_EQ(Form().m_cbxDriversProfile->currentText(), QString::fromLatin1(c.selected)) << c.selected;
        EXPECT_TRUE(page.IsChanged());  // the load's selection counts as a change
        page.ApplyChanges();
        EXPECT_EQ(Stored(u"DriversProfile"), c.written) << c.selected;
    }
}

TEST_F(DriverPage, SwitchesAreReadAsNonZeroAndWrittenBackAsZeroOrOne)
{
    // A new file starts with the UTF-16 byte-order mark.
    QHScannerQTModule& fresh = Page();
    // Building and loading a page must not create the file; only the apply does.
    EXPECT_FALSE(std::filesystem::exists(m_ini));
    fresh.ApplyChanges();
    const std::string bytes = ReadTextFile(m_ini);
    ASSERT_GE(bytes.size(), 2u);
    EXPECT_EQ(static_cast<unsigned char>(bytes[0]), 0xFF);
    EXPECT_EQ(static_cast<unsigned char>(bytes[1]), 0xFE);
    EXPECT_EQ(Stored(u"TWAIN_AutoClose"), u"0");
    EXPECT_EQ(Stored(u"EMULATE_WIA_1_0"), u"0");

    // Values of 5 and 7 are read as on and come back as 1 after the apply, so the stored number is
    // not kept.
    WriteIni({{u"EMULATE_WIA_1_0", u"5"},
              {u"TWAIN_AutoClose", u"7"},
              {u"TWAIN_FailOpenNotPresent", u"1"},
              {u"DriversSettingsLock", u"1"}});
    MessageBoxAnswers answers;
    QHScannerQTModule& page = Page();
    EXPECT_TRUE(Form().m_chkDriversWIA1->isChecked());  // without a question
    EXPECT_TRUE(Form().m_chkDriversTWAINAutoClose->isChecked());
    EXPECT_TRUE(Form().m_chkDriversLock->isChecked());
    EXPECT_FALSE(Form().m_chkDriversTWAINTopmost->isChecked());
    EXPECT_TRUE(Form().m_chkDriversTWAINFailOpenNotPresent->isHidden());
    // Neither a media sensor nor CombineWith: no auto transfer.
    EXPECT_TRUE(Form().m_chkDriversTWAINAutoXfer->isHidden());
    // Changes one switch that raises no question, so the apply has something to write while the
    // WIA switch stays as it was loaded.
    Form().m_chkDriversTWAINTopmost->setChecked(true);
    page.ApplyChanges();
    // Lets queued events run, so that a power cycle message posted by the apply would be caught by
    // the next check.
    QCoreApplication::processEvents();
    EXPECT_TRUE(answers.Boxes().empty());  // WIA 1.0 kept: no power cycle
    EXPECT_EQ(Stored(u"EMULATE_WIA_1_0"), u"1");
    EXPECT_EQ(Stored(u"TWAIN_AutoClose"), u"1");
    EXPECT_EQ(Stored(u"TWAIN_Topmost"), u"1");
    EXPECT_EQ(Stored(u"TWAIN_FailOpenNotPresent"), u"1");  // hidden, still written
    EXPECT_EQ(Stored(u"TWAIN_AutoXfer"), u"0");
}

TEST_F(DriverPage, ChangingWiaOneAsksAndAnAppliedChangeAsksForAPowerCycle)
{
    WriteIni({{u"EMULATE_WIA_1_0", u"1"}});
    // The answer is set before the switch is touched, because the box opens inside setChecked and
    // needs its reply there.
    MessageBoxAnswers answers(QMessageBox::No);
    QHScannerQTModule& page = Page();
    // Taken after the load, which may notify too, so the later comparisons measure only the click.
    const int before = m_notified.calls;
    Form().m_chkDriversWIA1->setChecked(false);
    ASSERT_EQ(answers.Texts(), (std::vector<QString>{
                                   QStringLiteral("This will change WIA driver behaviour. Do you want to continue?")}));
    EXPECT_EQ(answers.Boxes()[0].title, QStringLiteral("Attention!"));
    EXPECT_TRUE(Form().m_chkDriversWIA1->isChecked());  // No puts it back
    EXPECT_EQ(m_notified.calls, before);

    answers.Clear();
    answers.SetAnswer(QMessageBox::Yes);
    Form().m_chkDriversWIA1->setChecked(false);
    EXPECT_FALSE(Form().m_chkDriversWIA1->isChecked());
    EXPECT_GT(m_notified.calls, before);
    // From here the expected box is the power cycle message, which is answered with OK. The
    // question is still in the list, so the message is the second text.
    answers.SetAnswer(QMessageBox::Ok);
    page.ApplyChanges();
    EXPECT_EQ(Stored(u"EMULATE_WIA_1_0"), u"0");
    ASSERT_EQ(answers.Texts().size(), 2u);
    EXPECT_EQ(answers.Texts()[1], QStringLiteral("Power cycle the scanner and click OK."));

    // A host that gave no callback: the answer Yes marks nothing and calls nothing.
    answers.Clear();
    answers.SetAnswer(QMessageBox::Yes);
    // The load's own selection marks a page with a callback as changed. Without one it must not,
    // or the check below would fail whatever the answer did.
    Page(nullptr);
    Form().m_chkDriversWIA1->setChecked(!Form().m_chkDriversWIA1->isChecked());
    EXPECT_EQ(answers.Texts().size(), 1u);
    EXPECT_FALSE(m_page->IsChanged());
}

TEST_F(DriverPage, OnlyAnElevatedAdministratorChangesOrSavesTheSwitches)
{
    struct Case {
        platform::TokenAccount account;
        const char* tip;
    };
    // A filtered administrator is sent to the Control Panel, where the same account can get its
    // rights, while an ordinary user is told that they are missing. Both find the same controls
    // disabled.
    const Case cases[] = {
        {platform::TokenAccount::FilteredAdministrator,
         "This option can only be changed when the scanner properties windows are opened from the Windows Control "
         "Panel."},
        {platform::TokenAccount::OrdinaryUser, "You need administrative privileges to change this setting."},
    };
    WriteIni({{u"TWAIN_Topmost", u"1"}});
    for (const Case& c : cases) {
        platform::SetTokenAccountOverride(c.account);
        QHScannerQTModule& page = Page();
        for (QWidget* control : std::initializer_list<QWidget*>{
                 Form().m_chkDriversLock, Form().m_cbxDriversProfile, Form().m_chkDriversTWAINTopmost,
                 Form().m_chkDriversTWAINSuppressEnableDSFailure, Form().m_chkDriversDefaultWIAUI,
                 Form().m_chkDriversWIA1}) {
            EXPECT_FALSE(control->isEnabled()) << control->objectName().toStdString();
            EXPECT_EQ(control->toolTip(), QString::fromLatin1(c.tip)) << control->objectName().toStdString();
        }
        // The boxes are disabled, and an apply writes nothing either.
        Form().m_chkDriversTWAINTopmost->setChecked(false);
        ASSERT_TRUE(page.IsChanged());
        page.ApplyChanges();
        EXPECT_EQ(Stored(u"TWAIN_Topmost"), u"1");
        // The load's selection counts as a change as well, so an apply that was let through would
        // have written a preset here.
        EXPECT_EQ(Stored(u"DriversProfile"), u"<absent>");
    }
}

}  // namespace
}  // namespace j82test
