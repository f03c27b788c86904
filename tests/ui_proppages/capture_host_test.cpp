// The plug-in as a Qt plug-in of a capture host: its metadata, its one
// plug-in object and the module interfaces it answers.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QSignalSpy>
#include <QVBoxLayout>

#include "tests/common/program_folder.h"
#include "tests/fakes/capture_host/fake_capture_host.h"
#include "tests/ui_proppages/ui_fixture.h"

namespace j82test {
namespace {

// Each test gets its own application object and a fake host that has loaded the built plug-in. The
// base fixture is set up before both and torn down after both.
class CaptureHost : public PluginTest {
protected:
    void SetUp() override
    {
        PluginTest::SetUp();
        m_app = std::make_unique<QApplication>(m_argc, m_argv);
        m_host = std::make_unique<FakeCaptureHost>(QString::fromStdString(BuiltPluginPath()));
        // A fatal failure here makes GoogleTest skip the test body, so the tests use m_host
        // without checking that it loaded.
        ASSERT_TRUE(m_host->Loaded()) << m_host->LoadError().toStdString();
    }
    void TearDown() override
    {
        // The host goes before the application, because the plug-in object is a widget and Qt
        // widgets need a living QApplication.
        m_host.reset();
        m_app.reset();
        PluginTest::TearDown();
    }

    // QApplication keeps references to argc and argv for its whole life, so they are members,
    // declared before m_app and thus destroyed after it. The name is a writable array because argv
    // takes char*, not const char*.
    int m_argc = 1;
    char m_name[8] = "host";
    char* m_argv[2] = {m_name, nullptr};
    std::unique_ptr<QApplication> m_app;
    std::unique_ptr<FakeCaptureHost> m_host;
};

TEST_F(CaptureHost, TheMetadataNamesTheInterfaceAndQt57)
{
    const QJsonObject meta = m_host->MetaData();
    EXPECT_EQ(meta.value(QStringLiteral("IID")).toString(), QStringLiteral("Stravo J82 Scanner_Qt5Interface"));
    EXPECT_EQ(meta.value(QStringLiteral("className")).toString(), QStringLiteral("QHScannerQTModule"));
    // Qt packs a version as one byte each for major, minor and patch, so 0x050700 is 5.7.0.
    EXPECT_EQ(meta.value(QStringLiteral("version")).toInt(), 0x050700);
    EXPECT_FALSE(meta.value(QStringLiteral("debug")).toBool());
    // The isObject test is needed beside the next one: toObject() on a missing value also gives an
    // empty object, so emptiness alone would not show that the key exists.
    EXPECT_TRUE(meta.value(QStringLiteral("MetaData")).isObject());
    EXPECT_TRUE(meta.value(QStringLiteral("MetaData")).toObject().isEmpty());
}

TEST_F(CaptureHost, ThePluginObjectAnswersTheFourInterfacesByNameAndId)
{
    QObject* object = m_host->Object();
    ASSERT_NE(m_host->Base(), nullptr);
    ASSERT_NE(m_host->Scanner(), nullptr);
    ASSERT_NE(m_host->DocPanel(), nullptr);
    ASSERT_NE(m_host->CfgPanel(), nullptr);
    // qt_metacast returns an untyped pointer, which must be the exact address of the interface's
    // part of the object. With several bases these addresses can differ, so each result is
    // compared with the typed pointer for that interface.
    EXPECT_EQ(object->qt_metacast("ILumModuleBase"), static_cast<void*>(m_host->Base()));
    EXPECT_EQ(object->qt_metacast("ILumModuleScanner"), static_cast<void*>(m_host->Scanner()));
    EXPECT_EQ(object->qt_metacast("ILumModuleDocPanel"), static_cast<void*>(m_host->DocPanel()));
    EXPECT_EQ(object->qt_metacast("ILumModuleCfgPanel"), static_cast<void*>(m_host->CfgPanel()));
    EXPECT_EQ(object->qt_metacast(ILumModuleCfgPanel_iid), static_cast<void*>(m_host->CfgPanel()));
    EXPECT_NE(object->qt_metacast("CQHScannerQTModuleBase"), nullptr);
    EXPECT_EQ(object->qt_metacast("ILumModuleOther"), nullptr);

    // One plug-in object for every loader of the plug-in.
    QPluginLoader again(QString::fromStdString(BuiltPluginPath()));
    // Qt shares one root object among loaders of the same library file, so a second loader must
    // return the same address and not a new instance.
    EXPECT_EQ(again.instance(), object);
    again.unload();
}

TEST_F(CaptureHost, TheModuleNamesItselfAndHandsOutItsStyle)
{
    ILumModuleBase* base = m_host->Base();
    ILumModuleScanner* scanner = m_host->Scanner();
    EXPECT_EQ(base->getModuleType(), 1);
    EXPECT_EQ(base->getModuleName(), QStringLiteral("J82"));
    EXPECT_EQ(base->getModuleNames(), QStringList{QStringLiteral("J82")});
    EXPECT_TRUE(base->isModuleEnabled());
    EXPECT_EQ(m_host->DocPanel()->getDocPanelTabName(0), QStringLiteral("&J82"));
    EXPECT_EQ(m_host->CfgPanel()->getCfgPanelTabName(3), QStringLiteral("&J82"));
    EXPECT_EQ(scanner->getScannerDisplayName(), QString::fromUtf8("Stravo\u00ae J82 Scanner"));
    // The style sheet is compared character by character, so its blanks count: 30 between the
    // pieces, even between "background-color:" and its value, but 28 before the closing brace.
    const QString blanks30(30, QLatin1Char(' '));
    EXPECT_EQ(scanner->getStyleSheet(),
              QStringLiteral("{") + blanks30 + QStringLiteral("background-color:") + blanks30 +
                  QStringLiteral("qlineargradient(x1:0,y1:0,x2:1,y2:0,stop:0 #E67600,stop:1 #E67600);") + blanks30 +
                  QStringLiteral("background-repeat: no-repeat;") + blanks30 +
                  QStringLiteral("background-position: top left;") + QString(28, QLatin1Char(' ')) +
                  QStringLiteral("}"));
    // The branded bold font is in :/fonts and known to Qt's font database.
    EXPECT_TRUE(QFile::exists(QStringLiteral(":/fonts/") + scanner->getFontFileName()));
    EXPECT_TRUE(QFontDatabase().families().contains(QStringLiteral("DejaVu Sans")));
    EXPECT_EQ(scanner->passThroughText(QStringLiteral("abc")), QStringLiteral("abc"));
    // This call returns nothing to compare; the test only requires that it comes back.
    scanner->acceptText(QStringLiteral("ignored"));
    EXPECT_EQ(scanner->getAdvancedUI(AdvancedUI_None), nullptr);
    EXPECT_EQ(scanner->getScannerPanelUI(), nullptr);
    EXPECT_EQ(m_host->DocPanel()->getDocPanelUI(0), nullptr);
    EXPECT_EQ(m_host->CfgPanel()->getCfgPanelUI(1), nullptr);
}

TEST_F(CaptureHost, PicturesComeFromTheModulesResourcesAndMissingOnesAreNull)
{
    struct Case {
        unsigned index;
        int width;  // 0: a null pixmap
    };
    // Indices 0 to 4 have pictures of the given widths; 5 is the first without one, and 9 lies
    // further out.
    const Case cases[] = {{0, 64}, {1, 32}, {2, 32}, {3, 32}, {4, 48}, {5, 0}, {6, 0}, {7, 0}, {9, 0}};
    for (const Case& c : cases) {
        // The caller owns the returned pixmap. A missing picture is still a non-null pointer, to a
        // pixmap that is itself null, so the pointer is asserted before it is dereferenced.
        std::unique_ptr<QPixmap> picture(m_host->Base()->getImage(c.index));
        ASSERT_NE(picture, nullptr);
        EXPECT_EQ(picture->isNull(), c.width == 0) << c.index;
        if (c.width != 0) {
            EXPECT_EQ(picture->width(), c.width) << c.index;
        }
    }
}

TEST_F(CaptureHost, TheModuleTakesAHalAndDropsAnObjectThatIsNone)
{
    ILumModuleBase* base = m_host->Base();
    IPYRHAL* hal = MakeFakeHal(m_hal);
    base->setModule_Instance(hal);
    // The test gives up its own reference at once, so the count of one living HAL below shows that
    // the module holds a reference of its own.
    hal->Release();
    EXPECT_EQ(m_hal.alive, 1);
    // The module with its form refreshes from the scanner, before and after
    // it reads the reminder switch, and again when told of a change.
    EXPECT_EQ(m_hal.Count(4), 2);
    base->notifyChanged();
    EXPECT_EQ(m_hal.Count(4), 3);
    IDispatch* other = MakeOtherDispatch();
    base->setModule_Instance(other);
    other->Release();
    // Handing in an object that is no HAL made the module release the earlier one, whose last
    // reference that was.
    EXPECT_EQ(m_hal.alive, 0);
    // With no HAL held, a change notice must reach nobody, so the count stays at 3.
    base->notifyChanged();
    EXPECT_EQ(m_hal.Count(4), 3);
    base->setModule_Instance(nullptr);
}

TEST_F(CaptureHost, AHostShowsTheModulesNameStylePicturesAndFont)
{
    // What a capture host puts on its tab for the module, rendered offscreen
    // into the test run's output folder.
    ILumModuleBase* base = m_host->Base();
    ILumModuleScanner* scanner = m_host->Scanner();
    QWidget tab;
    tab.setObjectName(QStringLiteral("tab"));
    // The module's style sheet starts at its opening brace, so a selector is put in front.
    // Selecting by object name keeps the background on the tab itself and off the labels inside
    // it.
    tab.setStyleSheet(QStringLiteral("QWidget#tab ") + scanner->getStyleSheet());
    auto* layout = new QVBoxLayout(&tab);
    // mid(1) drops the leading "&", a keyboard mnemonic mark that a label without a buddy would
    // show as it stands.
    auto* title = new QLabel(scanner->getScannerDisplayName() + QStringLiteral(" \u2014 ") +
                             m_host->CfgPanel()->getCfgPanelTabName(0).mid(1));
    QFont brand(QStringLiteral("DejaVu Sans"), 14, QFont::Bold);
    title->setFont(brand);
    title->setStyleSheet(QStringLiteral("color: white;"));
    layout->addWidget(title);
    auto* pictures = new QHBoxLayout();
    // Keeps the pixmaps returned by getImage owned until the end of the test; each label stores
    // its own copy.
    std::vector<std::unique_ptr<QPixmap>> held;
    for (unsigned index = 0; index <= 4; ++index) {
        held.emplace_back(base->getImage(index));
        auto* picture = new QLabel();
        picture->setPixmap(*held.back());
        pictures->addWidget(picture);
    }
    layout->addLayout(pictures);
    tab.resize(520, 140);
    // grab() renders the widget without its ever being shown on a screen.
    const QPixmap shot = tab.grab();
    ASSERT_FALSE(shot.isNull());
    const QString folder = QString::fromStdString(ProgramFolder()) + QStringLiteral("/../ui-screenshots");
    // The result is not checked here; a folder that could not be made shows up as a failed save.
    QDir().mkpath(folder);
    EXPECT_TRUE(shot.save(folder + QStringLiteral("/capture-host-module.png")));
    // The tab is the brand's orange behind the white title.
    const QImage image = shot.toImage();
    // The point is 2 pixels from the left and, at a height of 140, on row 137, inside the layout's
    // margin where no label covers the background. Both gradient stops are #E67600, so the colour
    // does not depend on the column.
    EXPECT_EQ(image.pixelColor(2, image.height() - 3), QColor(0xE6, 0x76, 0x00));
}

TEST_F(CaptureHost, ThePanelsReportTheirVisibility)
{
    QList<QWidget*> panels;
    // Panels are recognised by class name, and the SIGNAL() strings below are resolved at run
    // time, so the test needs no declaration of the panel class.
    for (QWidget* child : m_host->Object()->findChildren<QWidget*>()) {
        if (QLatin1String(child->metaObject()->className()) == QLatin1String("QHPanel")) panels.append(child);
    }
    // Fatal, because front() on an empty list would be undefined.
    ASSERT_EQ(panels.size(), 2);
    QWidget* panel = panels.front();
    QSignalSpy shown(panel, SIGNAL(shown()));
    QSignalSpy hidden(panel, SIGNAL(hidden()));
    QSignalSpy resized(panel, SIGNAL(resized()));
    QSignalSpy view(panel, SIGNAL(viewChanged(bool)));
    // A child widget becomes visible only once its ancestors are, so the plug-in object, itself a
    // widget, is shown before the panel.
    auto* widget = qobject_cast<QWidget*>(m_host->Object());
    widget->show();
    panel->show();
    panel->resize(120, 80);
    panel->hide();
    EXPECT_EQ(shown.count(), 1);
    EXPECT_EQ(hidden.count(), 1);
    // Only a lower bound, since Qt may send a resize event on showing as well as for the explicit
    // resize.
    EXPECT_GE(resized.count(), 1);
    // Exactly one change to visible and one to hidden are expected, in that order; the assertion
    // also guards the two indexed reads below.
    ASSERT_EQ(view.count(), 2);
    EXPECT_TRUE(view.at(0).at(0).toBool());
    EXPECT_FALSE(view.at(1).at(0).toBool());
}

}  // namespace
}  // namespace j82test
