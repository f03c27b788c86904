// The plug-in's exports as the property-sheet host calls them: page count
// and names, pages sharing one HAL object, the open request, one Qt
// application, the sheet's title, and a page that cannot be made.
#include <QApplication>
#include <QPointer>
#include <new>
#include <stdexcept>

#include "platform/qtwin/qwinwidget.h"
#include "platform/windows.h"
#include "tests/fakes/property_sheet_host/fake_property_sheet_host.h"
#include "tests/ui_proppages/ui_fixture.h"
#include "ui/proppages/hwprop_exports.h"
#include "ui/proppages/hwprop_page_manager.h"

namespace j82test {
namespace {

constexpr const char16_t* kHalClsid = u"{3C6F3A55-2B4E-4F38-9C3A-1D2E3F405162}";

class PageManager : public PluginTest {
protected:
    void SetUp() override
    {
        PluginTest::SetUp();
        m_registration = std::make_unique<FakeHalRegistration>(m_hal);
        ASSERT_EQ(m_registration->Result(), S_OK);
        WriteDeviceKey(u"0000",
                       {{u"HAL_CLSID", kHalClsid}, {u"FriendlyName", u"Stravo J82 #2"}, {u"HAL_MODEL", u"J82"}});
        m_host = std::make_unique<FakePropertySheetHost>(InstallPlugin());
        ASSERT_TRUE(m_host->Loaded());
    }
    void TearDown() override
    {
        m_host.reset();
        m_registration.reset();
        PluginTest::TearDown();
    }

    std::unique_ptr<FakeHalRegistration> m_registration;
    std::unique_ptr<FakePropertySheetHost> m_host;
};

TEST_F(PageManager, TwoPagesAreOfferedAndThreeNamed)
{
    EXPECT_EQ(m_host->PageCount(), 2);
    EXPECT_EQ(m_host->PageName(0), std::u16string(u"Device settings"));
    EXPECT_EQ(m_host->PageName(1), std::u16string(u"Driver settings"));
    EXPECT_EQ(m_host->PageName(2), std::u16string(u"Application settings"));
    EXPECT_EQ(m_host->PageName(3), std::nullopt);
    EXPECT_EQ(m_host->PageName(-1), std::nullopt);
    // A name query in a process without Qt leaves none behind.
    EXPECT_EQ(QCoreApplication::instance(), nullptr);
    // The third name has no page.
    EXPECT_EQ(m_host->CreatePage(2, kFakeHalText, kHalClsid), 0);
    EXPECT_EQ(m_hal.created, 0);
}

TEST_F(PageManager, PagesShareOneHalOpenedOnceAndReleasedWithTheLast)
{
    ASSERT_EQ(m_host->CreatePage(0, kFakeHalText, kHalClsid), 1);
    ASSERT_EQ(m_host->CreatePage(1, kFakeHalText, kHalClsid), 1);
    EXPECT_EQ(m_hal.created, 1);
    ASSERT_EQ(m_hal.Count(14), 1);
    EXPECT_EQ(m_hal.controls[0].xmlIn, std::u16string(u"<HAL_CLSID>\r\n\t") + kHalClsid + u"\r\n</HAL_CLSID>");
    EXPECT_EQ(m_host->SheetTitle(), u"Stravo J82 #2 Properties");

    m_host->DestroyPage(0);
    EXPECT_EQ(m_hal.alive, 1);
    EXPECT_EQ(m_hal.unlocks, 0);
    EXPECT_NE(QCoreApplication::instance(), nullptr);

    m_host->DestroyPage(1);
    EXPECT_EQ(m_hal.alive, 0);
    EXPECT_EQ(m_hal.unlocks, 1);
    EXPECT_EQ(m_hal.Count(15), 1);
    EXPECT_EQ(m_hal.controls.back().code, 15);
    // The plug-in made the application and ended it with its last page.
    EXPECT_EQ(QCoreApplication::instance(), nullptr);

    // A later page opens a new HAL object.
    ASSERT_EQ(m_host->CreatePage(0, kFakeHalText, kHalClsid), 1);
    EXPECT_EQ(m_hal.created, 2);
    m_host->DestroyPage(0);
}

TEST_F(PageManager, AnOpenAnsweredInUseGivesNoPageAndTheNextPageTriesAgain)
{
    m_hal.openResult = 170;
    EXPECT_EQ(m_host->CreatePage(0, kFakeHalText, kHalClsid), 0);
    EXPECT_EQ(m_hal.alive, 0);
    m_hal.openResult = E_FAIL;
    EXPECT_EQ(m_host->CreatePage(0, kFakeHalText, kHalClsid), 0);
    EXPECT_EQ(m_hal.alive, 0);
    m_hal.openResult = S_OK;
    EXPECT_EQ(m_host->CreatePage(0, kFakeHalText, kHalClsid), 1);
    EXPECT_EQ(m_hal.created, 3);
    EXPECT_EQ(m_hal.alive, 1);
    m_host->DestroyPage(0);
}

TEST_F(PageManager, APageIsMadeWithoutAHalWhenTheClassCannotBeHad)
{
    // Not a class identifier, and a class nobody registered.
    EXPECT_EQ(m_host->CreatePage(0, u"not a class", kHalClsid), 1);
    EXPECT_EQ(m_host->CreatePage(1, u"{00000000-1111-2222-3333-444444444444}", kHalClsid), 1);
    EXPECT_EQ(m_hal.created, 0);
    m_host->DestroyPage(0);
    m_host->DestroyPage(1);
    // A negative index is no failure: a page without a form.
    EXPECT_EQ(m_host->CreatePage(-1, kFakeHalText, kHalClsid), 1);
    m_host->DestroyPage(-1);
    EXPECT_EQ(m_hal.alive, 0);
}

TEST_F(PageManager, AHostsOwnApplicationIsUsedAndKept)
{
    int argc = 1;
    char name[] = "host";
    char* argv[] = {name, nullptr};
    {
        QApplication own(argc, argv);
        ASSERT_EQ(m_host->CreatePage(0, kFakeHalText, kHalClsid), 1);
        EXPECT_EQ(QCoreApplication::instance(), &own);
        m_host->DestroyPage(0);
        EXPECT_EQ(QCoreApplication::instance(), &own);
        EXPECT_EQ(m_host->PageName(0), std::u16string(u"Device settings"));
        EXPECT_EQ(QCoreApplication::instance(), &own);
    }
    // With the host's application gone, the plug-in makes one of its own.
    ASSERT_EQ(m_host->CreatePage(0, kFakeHalText, kHalClsid), 1);
    EXPECT_NE(QCoreApplication::instance(), nullptr);
    m_host->DestroyPage(0);
    EXPECT_EQ(QCoreApplication::instance(), nullptr);
}

TEST_F(PageManager, ApplyAnswersOneAndDestroyingAMissingPageDoesNothing)
{
    EXPECT_EQ(m_host->Apply(0), 1);
    m_host->DestroyPage(0);
    ASSERT_EQ(m_host->CreatePage(0, kFakeHalText, kHalClsid), 1);
    EXPECT_EQ(m_host->Apply(0), 1);
    EXPECT_EQ(m_host->Apply(1), 1);
    m_host->DestroyPage(1);  // no page 1: the HAL stays
    EXPECT_EQ(m_hal.alive, 1);
    m_host->DestroyPage(0);
}

// A page that cannot be made: what its factory does instead of making it
// (answers no page, or throws as a failed allocation or constructor does).
struct UnmadePage {
    const char* name;
    QHScannerQTModule* (*make)();
};

const UnmadePage kUnmadePages[] = {
    {"AnswersNull", []() -> QHScannerQTModule* { return nullptr; }},
    {"RunsOutOfMemory", []() -> QHScannerQTModule* { throw std::bad_alloc(); }},
    {"FailsInItsConstructor", []() -> QHScannerQTModule* { throw std::runtime_error("no form"); }},
};

void PrintTo(const UnmadePage& page, std::ostream* out) { *out << page.name; }

// The exports as linked into this program: behind them is this program's
// own page manager, whose page factory a test can replace.
PagePluginExports LinkedExports()
{
    PagePluginExports exports;
    exports.create = &CreateHWPropPage;
    exports.destroy = &DestroyHWPropPage;
    exports.count = &GetHWPPCount;
    exports.name = &GetHWPPName;
    exports.apply = &ApplyChanges;
    return exports;
}

class PageManagerUnmadePage : public PageManager, public testing::WithParamInterface<UnmadePage> {
protected:
    void SetUp() override
    {
        PageManager::SetUp();
        if (HasFatalFailure()) return;
        m_linked = std::make_unique<FakePropertySheetHost>(LinkedExports(), GetModuleHandleW(nullptr));
    }
    void TearDown() override
    {
        CHWPropPageManager::Instance().SetPageFactory({});
        m_linked.reset();
        PageManager::TearDown();
    }

    // The next pages fail as the case says; the widget each was to sit in
    // is watched.
    void FailPages()
    {
        CHWPropPageManager::Instance().SetPageFactory([this](QWinWidget* host, void*, int, HWPropPageNotify) {
            m_unmadeHost = host;
            ++m_unmade;
            return GetParam().make();
        });
    }
    void MakePagesAgain() { CHWPropPageManager::Instance().SetPageFactory({}); }

    // The page's creation through the export; -1 when an exception came out
    // of it.
    int CreatePage(int index)
    {
        try {
            return m_linked->CreatePage(index, kFakeHalText, kHalClsid);
        } catch (...) {
            ADD_FAILURE() << "an exception came out of CreateHWPropPage";
            return -1;
        }
    }

    std::unique_ptr<FakePropertySheetHost> m_linked;
    QPointer<QWinWidget> m_unmadeHost;
    int m_unmade = 0;
};

TEST_P(PageManagerUnmadePage, AsTheFirstPageItLeavesNothingOpenAndTheNextPageIsMade)
{
    FailPages();
    EXPECT_EQ(CreatePage(0), 0);
    ASSERT_EQ(m_unmade, 1);
    EXPECT_TRUE(m_unmadeHost.isNull()) << "the widget the page was to sit in is left";
    // The HAL object opened for it is closed as the last page closes it,
    // and the application the plug-in made for it is gone.
    EXPECT_EQ(m_hal.created, 1);
    EXPECT_EQ(m_hal.unlocks, 1);
    EXPECT_EQ(m_hal.Count(15), 1);
    EXPECT_EQ(m_hal.alive, 0);
    EXPECT_EQ(QCoreApplication::instance(), nullptr);
    EXPECT_EQ(m_linked->Apply(0), 1);  // nothing listed under index 0

    MakePagesAgain();
    ASSERT_EQ(CreatePage(0), 1);
    EXPECT_EQ(m_hal.created, 2);
    EXPECT_EQ(m_hal.Count(14), 2);
    // The page made is the only one listed: the HAL goes with it.
    m_linked->DestroyPage(0);
    EXPECT_EQ(m_hal.alive, 0);
    EXPECT_EQ(m_hal.Count(15), 2);
    EXPECT_EQ(QCoreApplication::instance(), nullptr);
}

TEST_P(PageManagerUnmadePage, BesideALivePageItLeavesTheSharedHalAndOnlyTheLivePageListed)
{
    ASSERT_EQ(CreatePage(0), 1);
    FailPages();
    EXPECT_EQ(CreatePage(1), 0);
    ASSERT_EQ(m_unmade, 1);
    EXPECT_TRUE(m_unmadeHost.isNull()) << "the widget the page was to sit in is left";
    EXPECT_EQ(m_hal.alive, 1);
    EXPECT_EQ(m_hal.unlocks, 0);
    EXPECT_EQ(m_hal.Count(15), 0);
    EXPECT_NE(QCoreApplication::instance(), nullptr);
    EXPECT_EQ(m_linked->Apply(1), 1);  // nothing listed under index 1

    MakePagesAgain();
    ASSERT_EQ(CreatePage(1), 1);
    EXPECT_EQ(m_hal.created, 1);
    m_linked->DestroyPage(1);
    EXPECT_EQ(m_hal.alive, 1);
    m_linked->DestroyPage(0);
    EXPECT_EQ(m_hal.alive, 0);
    EXPECT_EQ(m_hal.unlocks, 1);
    EXPECT_EQ(QCoreApplication::instance(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Kinds, PageManagerUnmadePage, testing::ValuesIn(kUnmadePages),
                         [](const testing::TestParamInfo<UnmadePage>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace j82test
