// Both pages as a user sees them, in English and in German: rendered
// offscreen into the test run's output folder (ui-screenshots beside the
// programs' folder), with every text shown whole and no two controls on top
// of each other.
#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QTranslator>
#include <filesystem>
#include <fstream>

#include "platform/services/tokens.h"
#include "tests/common/program_folder.h"
#include "tests/ui_proppages/ui_fixture.h"
#include "ui/proppages/hwprop_page_manager.h"
#include "ui/proppages/qh_scanner_qt_module.h"

namespace j82test {
namespace {

// The visible texts and controls of a page that are cut short or overlap
// another; empty when none.
std::vector<std::string> LayoutFaults(QWidget& page)
{
    std::vector<std::string> faults;
    std::vector<QWidget*> shown;
    for (QWidget* w : page.findChildren<QWidget*>()) {
        if (!w->isVisibleTo(&page) || w->parentWidget() == nullptr) continue;
        const bool control = qobject_cast<QLabel*>(w) != nullptr || qobject_cast<QAbstractButton*>(w) != nullptr ||
                             QLatin1String(w->metaObject()->className()).endsWith(QLatin1String("SpinBox")) ||
                             QLatin1String(w->metaObject()->className()).endsWith(QLatin1String("CmbBox"));
        if (!control) continue;
        const auto* label = qobject_cast<QLabel*>(w);
        const bool wraps = label != nullptr && label->wordWrap();
        if (!wraps && w->width() < w->sizeHint().width()) {
            faults.push_back(w->objectName().toStdString() + " is " + std::to_string(w->width()) + " wide of " +
                             std::to_string(w->sizeHint().width()));
        }
        if (w->height() < w->minimumSizeHint().height()) {
            faults.push_back(w->objectName().toStdString() + " is too low");
        }
        // Inside the page.
        const QRect place(w->mapTo(&page, QPoint(0, 0)), w->size());
        if (!page.rect().contains(place)) {
            faults.push_back(w->objectName().toStdString() + " leaves the page " + std::to_string(page.width()) + "x" +
                             std::to_string(page.height()) + " at " + std::to_string(place.right()) + "," +
                             std::to_string(place.bottom()));
        }
        shown.push_back(w);
    }
    for (size_t i = 0; i < shown.size(); ++i) {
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

class PageScreenshots : public PluginTest, public testing::WithParamInterface<const char*> {
protected:
    void SetUp() override
    {
        PluginTest::SetUp();
        m_app = std::make_unique<QApplication>(m_argc, m_argv);
        WriteDeviceKey(u"0001",
                       {{u"HAL_CLSID", kPageClsid}, {u"FriendlyName", u"Stravo J82 #1"}, {u"HAL_MODEL", u"J82"}});
        platform::SetTokenAccountOverride(platform::TokenAccount::ElevatedAdministrator);
        m_hal.supported =
            u"<Scanner><Item Name=\"Sensor\" Type=\"Media\"/><HardwareSettings><SleepTimeout><Range><Value Minimum=\"1\" Maximum=\"240\" Default=\"15\">15"
            u"</Value></Range></SleepTimeout><OffTimeout><Range><Value Minimum=\"0\" Maximum=\"4320\" Default=\"0\">"
            u"0</Value></Range></OffTimeout></HardwareSettings></Scanner>";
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
        for (const char* catalogue :
             {":translations/scannerkz_", ":translations/pyrdriverconfigui_", ":translations/qt_"}) {
            auto translator = std::make_unique<QTranslator>();
            if (translator->load(QString::fromLatin1(catalogue) + language)) {
                QCoreApplication::installTranslator(translator.get());
                m_translators.push_back(std::move(translator));
            }
        }
        if (language != QLatin1String("en")) {
            ASSERT_EQ(m_translators.size(), 3u) << "the catalogues of " << GetParam();
        }
        m_folder = QString::fromStdString(ProgramFolder()) + QStringLiteral("/../ui-screenshots");
        QDir().mkpath(m_folder);
    }
    void TearDown() override
    {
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
        hal->Release();
        if (page->HasDriverForm()) page->LoadDriverSettings();
        return page;
    }
    static void Notify(void*, int) {}
    void Shoot(QWidget& page, const char* name)
    {
        page.show();
        QCoreApplication::processEvents();
        const QString file =
            m_folder + QStringLiteral("/%1-%2.png").arg(QLatin1String(name), QLatin1String(GetParam()));
        EXPECT_TRUE(page.grab().save(file)) << file.toStdString();
        const std::vector<std::string> faults = LayoutFaults(page);
        EXPECT_TRUE(faults.empty()) << name << " " << GetParam() << ": " << testing::PrintToString(faults);
    }

    int m_argc = 1;
    char m_name[8] = "tests";
    char* m_argv[2] = {m_name, nullptr};
    std::unique_ptr<QApplication> m_app;
    std::vector<std::unique_ptr<QTranslator>> m_translators;
    QString m_folder;
};

TEST_P(PageScreenshots, BothPagesShowEveryTextWholeAndNothingOverlaps)
{
    {
        auto device = Page(0);
        Shoot(*device, "device-settings");
    }
    {
        const std::string presets = Page(1)->PresetsFolder().toStdString();
        std::filesystem::create_directories(presets);
        std::ofstream(presets + "/Office documents.xml")
            << "<Scanner><DocumentSources><List><Item Name=\"DocumentSource\"><ImageSources><List>"
               "<Item Name=\"ImageSource\"><Streams><List><Item Name=\"Stream\"/></List></Streams></Item>"
               "</List></ImageSources></Item></List></DocumentSources></Scanner>";
        auto driver = Page(1);
        Shoot(*driver, "driver-settings");
    }
}

INSTANTIATE_TEST_SUITE_P(Languages, PageScreenshots, testing::Values("en", "de"));

}  // namespace
}  // namespace j82test
