// Both pages as a user sees them, in each language the plug-in offers
// (English, German, Russian, Spanish, French): rendered offscreen into the
// test run's output folder (ui-screenshots beside the programs' folder) for
// an administrator, for a user without administrator rights, with both
// timeouts at "Never" and with a reminder box, every text shown whole and
// no two controls on top of each other; and every text of both pages
// translated.
#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QMessageBox>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTranslator>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "platform/services/tokens.h"
#include "tests/common/program_folder.h"
#include "tests/ui_proppages/message_box_answers.h"
#include "tests/ui_proppages/ui_fixture.h"
#include "ui/proppages/device_settings_form.h"
#include "ui/proppages/hwprop_page_manager.h"
#include "ui/proppages/qh_scanner_qt_module.h"

namespace j82test {
namespace {

// The visible texts and controls of a page that are cut short or overlap
// another; empty when none.
std::vector<std::string> LayoutFaults(QWidget& page)
{
    // Each control is first measured alone, then compared with the others in pairs, and faults are
    // gathered rather than stopping at the first, so one failing run names every spot to mend.
    std::vector<std::string> faults;
    std::vector<QWidget*> shown;
    for (QWidget* w : page.findChildren<QWidget*>()) {
        // isVisibleTo asks whether the widget would show if the page did, so forms and controls
        // the page hides for this account or index are left out of both passes.
        if (!w->isVisibleTo(&page) || w->parentWidget() == nullptr) continue;
        // Only leaf controls count. A group box or frame would overlap everything inside it, and
        // the line edit within a spin box would overlap the spin box.
        const bool control = qobject_cast<QLabel*>(w) != nullptr || qobject_cast<QAbstractButton*>(w) != nullptr ||
                             qobject_cast<QAbstractSpinBox*>(w) != nullptr || qobject_cast<QComboBox*>(w) != nullptr;
        if (!control) continue;
        const auto* label = qobject_cast<QLabel*>(w);
        const bool wraps = label != nullptr && label->wordWrap();
        // A wrapping label may rightly be narrower than its hint, since it grows in height
        // instead; the height check below covers it.
        if (!wraps && w->width() < w->sizeHint().width()) {
            faults.push_back(w->objectName().toStdString() + " is " + std::to_string(w->width()) + " wide of " +
                             std::to_string(w->sizeHint().width()));
        }
        if (w->height() < w->minimumSizeHint().height()) {
            faults.push_back(w->objectName().toStdString() + " is too low");
        }
        // Inside the page.
        const QRect place(w->mapTo(&page, QPoint(0, 0)), w->size());
        // QRect::right() is the last column inside, not the one after it: on a page 100 wide, a
        // control at x 90 with width 10 ends at 99 and passes, while at x 91 it ends at 100 and is
        // reported.
        if (!page.rect().contains(place)) {
            faults.push_back(w->objectName().toStdString() + " leaves the page " + std::to_string(page.width()) + "x" +
                             std::to_string(page.height()) + " at " + std::to_string(place.right()) + "," +
                             std::to_string(place.bottom()));
        }
        // A combo box draws its current item in its edit field only.
        if (auto* combo = qobject_cast<QComboBox*>(w)) {
            // initFrom fills in only what every widget has, such as rectangle and font, so the
            // combo box's editable flag is set by hand before the style is asked for the field's
            // width.
            QStyleOptionComboBox option;
            option.initFrom(combo);
            option.editable = combo->isEditable();
            const int field = combo->style()
                                  ->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo)
                                  .width();
            // Every item is measured, not only the current one, because the user can pick any of
            // them. The combo box's own size hint need not reveal a long item.
            for (int i = 0; i < combo->count(); ++i) {
                const int needed = combo->fontMetrics().horizontalAdvance(combo->itemText(i));
                if (needed > field) {
                    faults.push_back(w->objectName().toStdString() + " shows \"" + combo->itemText(i).toStdString() +
                                     "\" in " + std::to_string(field) + " of " + std::to_string(needed));
                }
            }
        }
        // A control with a fault of its own is still kept for the overlap pass.
        shown.push_back(w);
    }
    for (size_t i = 0; i < shown.size(); ++i) {
        // Starting at i + 1 tests each pair once and no control against itself: three controls
        // give 0-1, 0-2 and 1-2. Controls that merely touch, one ending at column 9 and the next
        // starting at 10, do not intersect.
        for (size_t j = i + 1; j < shown.size(); ++j) {
            const QRect a(shown[i]->mapTo(&page, QPoint(0, 0)), shown[i]->size());
            const QRect b(shown[j]->mapTo(&page, QPoint(0, 0)), shown[j]->size());
            if (a.intersects(b)) {
                faults.push_back(shown[i]->objectName().toStdString() + " overlaps " +
                                 shown[j]->objectName().toStdString());
            }
        }
    }
    return faults;
}

// Every text a user reads on a page, by the widget that shows it: labels,
// buttons, tooltips, the spin boxes' suffixes and special texts, the combo
// boxes' own items (the presets after them are files' names) and the page's
// own title. Values from the scanner (the labels ending in Val) are no
// texts of the page.
std::map<std::string, QString> PageTexts(QWidget& page)
{
    // Keys are the object name and the kind of text, such as "m_spnScnrCfgPwrSave suffix". They do
    // not depend on the language, so the maps of two pages can be compared key by key.
    std::map<std::string, QString> texts;
    auto keep = [&](const QWidget* w, const std::string& what, const QString& text) {
        // Empty texts get no entry, so a text that is present in English and empty in a
        // translation shows up as a missing key.
        if (!text.isEmpty()) texts[w->objectName().toStdString() + " " + what] = text;
    };
    keep(&page, "title", page.windowTitle());
    for (QWidget* w : page.findChildren<QWidget*>()) {
        if (w->objectName().isEmpty() || w->objectName().endsWith(QLatin1String("Val"))) continue;
        keep(w, "tooltip", w->toolTip());
        if (auto* label = qobject_cast<QLabel*>(w)) keep(w, "text", label->text());
        if (auto* button = qobject_cast<QAbstractButton*>(w)) keep(w, "text", button->text());
        if (auto* spin = qobject_cast<QSpinBox*>(w)) {
            keep(w, "suffix", spin->suffix());
            keep(w, "special", spin->specialValueText());
        }
        if (auto* combo = qobject_cast<QComboBox*>(w)) {
            // Items from the third on are left out: a preset's file name reads the same in every
            // language and would count as untranslated. std::min also keeps a list of one item in
            // bounds.
            for (int i = 0; i < std::min(combo->count(), 2); ++i) {
                keep(w, "item " + std::to_string(i), combo->itemText(i));
            }
        }
    }
    return texts;
}

// Runs each test once per language code. The pages are built directly, without the page manager,
// on a fake HAL object fed from m_hal, so a test must change m_hal or the account before it calls
// Page().
class PageScreenshots : public PluginTest, public testing::WithParamInterface<const char*> {
protected:
    void SetUp() override
    {
        PluginTest::SetUp();
        m_app = std::make_unique<QApplication>(m_argc, m_argv);
        WriteDeviceKey(u"0001",
                       {{u"HAL_CLSID", kPageClsid}, {u"FriendlyName", u"Stravo J82 #1"}, {u"HAL_MODEL", u"J82"}});
        // The account is fixed so that the pages do not depend on who runs the tests; a test may
        // replace it, and TearDown clears it.
        platform::SetTokenAccountOverride(platform::TokenAccount::ElevatedAdministrator);
        m_hal.supported =
            u"<Scanner><Item Name=\"Sensor\" Type=\"Media\"/><HardwareSettings><SleepTimeout><Range><Value Minimum=\"1\" Maximum=\"240\" Default=\"15\">15"
            u"</Value></Range></SleepTimeout><OffTimeout><Range><Value Minimum=\"0\" Maximum=\"4320\" Default=\"0\">"
            u"0</Value></Range></OffTimeout></HardwareSettings></Scanner>";
        // TimeoutsOfNeverFitTheirSpinBoxes searches this text for the values 15 and 240. If they
        // change here, its find fails and replace throws.
        m_hal.information =
            u"<PYRScanner><SerialNumber><![CDATA[s82a0123456789abcdef012]]></SerialNumber>"
            u"<FirmwareVersion>2.14</FirmwareVersion><DriverVersion>1, 2026, 3, 27</DriverVersion>"
            u"<TWAINDSVersion>4, 1, 0, 1027</TWAINDSVersion><PowerSaveTimeout>15</PowerSaveTimeout>"
            u"<PowerOffTimeout>240</PowerOffTimeout><RollerScanCount>123456</RollerScanCount>"
            u"<ADFSimplexCount>3000</ADFSimplexCount><ADFDuplexCount>4500</ADFDuplexCount>"
            u"<ADFMultifeedCount>12</ADFMultifeedCount><ADFJamCount>3</ADFJamCount>"
            u"<FrictionRollerCount>45678</FrictionRollerCount><ClearRollerScanCount>2345</ClearRollerScanCount>"
            u"</PYRScanner>";
        const QString language = QString::fromLatin1(GetParam());
        RegisterTranslationBundle();
        // The leading colon makes Qt look in its resources instead of on disk, hence the
        // registration before the loop.
        for (const char* catalogue :
             {":translations/scannerkz_", ":translations/pyrdriverconfigui_", ":translations/qt_"}) {
            auto translator = std::make_unique<QTranslator>();
            if (translator->load(QString::fromLatin1(catalogue) + language)) {
                // Installing does not pass ownership to the application, so m_translators keeps
                // each loaded translator alive. One that fails to load is dropped at the end of
                // its turn.
                QCoreApplication::installTranslator(translator.get());
                m_translators.push_back(std::move(translator));
            }
        }
        // English may lack catalogues, because its texts are the source texts. For any other
        // language a missing one ends SetUp here and the test body does not run.
        if (language != QLatin1String("en")) {
            ASSERT_EQ(m_translators.size(), 3u) << "the catalogues of " << GetParam();
        }
        // Needs the application, because it builds a page to learn the folder, and must come
        // before the tests' own pages so that the preset is there when they load.
        WritePreset();
        m_folder = QString::fromStdString(ProgramFolder()) + QStringLiteral("/../ui-screenshots");
        QDir().mkpath(m_folder);
    }
    void TearDown() override
    {
        // The translators go while the application still exists, since a QTranslator takes itself
        // off the application when it is destroyed.
        m_translators.clear();
        m_app.reset();
        platform::SetTokenAccountOverride(std::nullopt);
        PluginTest::TearDown();
    }
    std::unique_ptr<QHScannerQTModule> Page(int index)
    {
        auto page = std::make_unique<QHScannerQTModule>(nullptr, nullptr, this, index, &Notify);
        QString clsid = QString::fromUtf16(kPageClsid);
        page->setGuid(clsid);
        IPYRHAL* hal = MakeFakeHal(m_hal);
        page->setModule_Instance(hal);
        // Gives up this function's own reference once the page has been handed the object;
        // otherwise the fake would outlive the page.
        hal->Release();
        if (page->HasDriverForm()) page->LoadDriverSettings();
        return page;
    }
    // The page is given a callback, but no test here looks at its notifications.
    static void Notify(void*, int) {}
    // A preset of the driver page's list.
    void WritePreset()
    {
        // The page is a temporary, gone at the end of this statement; the path is a copy and stays
        // valid.
        const std::string presets = Page(1)->PresetsFolder().toStdString();
        std::filesystem::create_directories(presets);
        // The stream is a temporary too, so the file is flushed and closed before any later page
        // can read it.
        std::ofstream(presets + "/Office documents.xml")
            << "<Scanner><DocumentSources><List><Item Name=\"DocumentSource\"><ImageSources><List>"
               "<Item Name=\"ImageSource\"><Streams><List><Item Name=\"Stream\"/></List></Streams></Item>"
               "</List></ImageSources></Item></List></DocumentSources></Scanner>";
    }
    void Shoot(QWidget& window, const char* name)
    {
        // Showing the window and handling the pending events lets the layouts settle; the picture
        // and the measurements below would otherwise be taken from unsettled sizes.
        window.show();
        QCoreApplication::processEvents();
        // Gives names such as device-settings-de.png. Each caller must pass a name of its own, or
        // its picture replaces another of the same language.
        const QString file =
            m_folder + QStringLiteral("/%1-%2.png").arg(QLatin1String(name), QLatin1String(GetParam()));
        EXPECT_TRUE(window.grab().save(file)) << file.toStdString();
        const std::vector<std::string> faults = LayoutFaults(window);
        EXPECT_TRUE(faults.empty()) << name << " " << GetParam() << ": " << testing::PrintToString(faults);
    }
    void ShootBothPages(const char* device, const char* driver)
    {
        // Each page lives only until its statement ends, so the two are never open together.
        Shoot(*Page(0), device);
        Shoot(*Page(1), driver);
    }

    // QApplication keeps references to argc and argv for its whole life, so they are members
    // declared ahead of m_app and are destroyed after it.
    int m_argc = 1;
    char m_name[8] = "tests";
    char* m_argv[2] = {m_name, nullptr};
    std::unique_ptr<QApplication> m_app;
    std::vector<std::unique_ptr<QTranslator>> m_translators;
    QString m_folder;
};

TEST_P(PageScreenshots, BothPagesShowEveryTextWholeAndNothingOverlaps)
{
    ShootBothPages("device-settings", "driver-settings");
}

TEST_P(PageScreenshots, ForAUserWithoutAdministratorRightsTooEveryTextFits)
{
    platform::SetTokenAccountOverride(platform::TokenAccount::OrdinaryUser);
    ShootBothPages("device-settings-user", "driver-settings-user");
}

TEST_P(PageScreenshots, TimeoutsOfNeverFitTheirSpinBoxes)
{
    // The sleep range starts at 0 here instead of 1. A spin box shows its special text only when
    // its value is its minimum, so both the minimum and the value must be 0.
    m_hal.supported =
        u"<Scanner><HardwareSettings><SleepTimeout><Range><Value Minimum=\"0\" Maximum=\"240\" Default=\"15\">0"
        u"</Value></Range></SleepTimeout><OffTimeout><Range><Value Minimum=\"0\" Maximum=\"4320\" Default=\"0\">"
        u"0</Value></Range></OffTimeout></HardwareSettings></Scanner>";
    // Part of the closing tag is included so that only the wanted value matches:
    // ">15</PowerSaveTimeout>" becomes ">0</PowerSaveTimeout>".
    for (const auto& [from, to] : {std::pair<std::u16string, std::u16string>{u">15</PowerSave", u">0</PowerSave"},
                                   {u">240</PowerOff", u">0</PowerOff"}}) {
        m_hal.information.replace(m_hal.information.find(from), from.size(), to);
    }
    auto page = Page(0);
    const Ui::QHScannerQTModuleConfigPanel& f = *page->DeviceForm();
    const QString never = QCoreApplication::translate("QHScannerQTModule", "Never");
    // text() would include the suffix for an ordinary value, so equality also shows that the
    // special text stands alone.
    EXPECT_EQ(f.m_spnScnrCfgPwrSave->text(), never);
    EXPECT_EQ(f.m_spnScnrCfgPwrOff->text(), never);
    Shoot(*page, "device-settings-never");
}

TEST_P(PageScreenshots, TheReminderBoxShowsItsTextWhole)
{
    m_hal.information =
        u"<PYRScanner><RollerScanCount>200000</RollerScanCount>"
        u"<FrictionRollerCount>80000</FrictionRollerCount>"
        u"<ClearRollerScanCount>100</ClearRollerScanCount></PYRScanner>";
    auto page = Page(0);
    page->show();
    MessageBoxAnswers answers;
    int shot = 0;
    answers.SetInspector([&](QMessageBox& box) {
        // Two boxes are expected and both would be saved under one name, so only the first is
        // taken.
        if (shot++ == 0) Shoot(box, "reminder-box");
    });
    // Calls the timer's slot directly instead of waiting for the timer.
    page->onMaintenanceTimer1();
    ASSERT_EQ(answers.Boxes().size(), 2u);
    EXPECT_EQ(answers.Boxes()[0].title,
              QCoreApplication::translate("QHScannerQTModule", "The rollers need to be replaced"));
    // translate() returns the source text when it finds no translation, so the comparison above
    // would pass with both sides in English. These checks rule that out.
    if (std::string(GetParam()) != "en") {
        EXPECT_NE(answers.Boxes()[0].title, QStringLiteral("The rollers need to be replaced"));
        EXPECT_FALSE(answers.Boxes()[0].text.startsWith(QStringLiteral("After you have replaced the rollers")));
    }
    // The counter named is the header's text without its colon.
    const QString header = page->DeviceForm()->m_lblScnrCfgRollerCtHdr->text();
    EXPECT_TRUE(answers.Boxes()[0].text.contains(header.left(header.size() - 1)));
}

// The texts that read the same in a language as in English.
const std::map<std::string, std::set<QString>> kSameAsEnglish = {
    {"es", {QStringLiteral("General")}},
    {"fr", {QStringLiteral(" minute(s)")}},
};

TEST_P(PageScreenshots, EveryTextOfBothPagesIsTranslated)
{
    const std::string language = GetParam();
    if (language == "en") GTEST_SKIP() << "English shows the source texts";
    for (const int index : {0, 1}) {
        for (const auto account :
             {platform::TokenAccount::ElevatedAdministrator, platform::TokenAccount::FilteredAdministrator,
              platform::TokenAccount::OrdinaryUser}) {
            // The filtered administrator is covered only here, not in the pictures.
            platform::SetTokenAccountOverride(account);
            // The same page is built twice, first without translators for the source texts and
            // then with them. Building it anew each time makes its texts be looked up with the
            // translators then installed.
            for (auto& translator : m_translators) QCoreApplication::removeTranslator(translator.get());
            const std::map<std::string, QString> english = PageTexts(*Page(index));
            for (auto& translator : m_translators) QCoreApplication::installTranslator(translator.get());
            const std::map<std::string, QString> translated = PageTexts(*Page(index));
            const auto same = kSameAsEnglish.find(language);
            for (const auto& [where, text] : english) {
                const auto found = translated.find(where);
                // Must be fatal, as the iterator is dereferenced below.
                ASSERT_NE(found, translated.end()) << where;
                // The exception goes by text, not by widget: in French, " minute(s)" is accepted
                // wherever it appears.
                if (same != kSameAsEnglish.end() && same->second.count(text) != 0) continue;
                EXPECT_NE(found->second, text)
                    << language << " page " << index << " account " << static_cast<int>(account) << ": " << where;
            }
        }
    }
}

// The tests are numbered by position in this list, so a name ending in /0 is English and one
// ending in /2 is Russian.
INSTANTIATE_TEST_SUITE_P(Languages, PageScreenshots, testing::Values("en", "de", "ru", "es", "fr"));

}  // namespace
}  // namespace j82test
