// The firmware update from the device page: the maker's program started
// from the common program files with the device's symbolic name, the button
// as its exit code leaves it, and one program at a time, also when the page
// stops waiting for it.
#include <sys/stat.h>

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <filesystem>
#include <fstream>

#include "platform/files/files.h"
#include "platform/files/windows_path.h"
#include "platform/services/tokens.h"
#include "support/utilities/program_folders.h"
#include "tests/common/scoped_time_scale.h"
#include "tests/ui_proppages/ui_fixture.h"
#include "ui/proppages/device_settings_form.h"
#include "ui/proppages/qh_scanner_qt_module.h"

namespace j82test {
namespace {

class FirmwareUpdate : public PluginTest {
protected:
    void SetUp() override
    {
        PluginTest::SetUp();
        m_app = std::make_unique<QApplication>(m_argc, m_argv);
        platform::SetTokenAccountOverride(platform::TokenAccount::ElevatedAdministrator);
        std::u16string common;
        ASSERT_TRUE(GetCommonFilesX86Folder(common));
        // The updater: notes its arguments, then sleeps or exits as told.
        const std::filesystem::path program = platform::HostPathOf(common + u"Firmware Tools\\updater");
        std::filesystem::create_directories(program.parent_path());
        m_log = (program.parent_path() / "starts.log").string();
        std::ofstream(program) << "#!/bin/sh\necho \"$*\" >> '" << m_log
                               << "'\ncase \"$1\" in sleep) sleep \"$2\"; exit \"$3\";; *) exit \"$1\";; esac\n";
        chmod(program.c_str(), 0755);
        m_information =
            u"<PYRScanner><FirmwareVersion>1.00</FirmwareVersion><DefaultFirmwareVersion>1.10"
            u"</DefaultFirmwareVersion></PYRScanner>";
    }
    void TearDown() override
    {
        // No program outlives its test.
        EXPECT_TRUE(QTest::qWaitFor([] { return !QHScannerQTModule::IsFirmwareUpdateRunning(); }, 10000));
        m_page.reset();
        m_app.reset();
        platform::SetTokenAccountOverride(std::nullopt);
        PluginTest::TearDown();
    }
    QHScannerQTModule& Page(const std::u16string& arguments)
    {
        WriteDeviceKey(u"0001", {{u"HAL_CLSID", kPageClsid},
                                 {u"FriendlyName", u"Stravo J82 #1"},
                                 {u"HAL_MODEL", u"J82"},
                                 {u"FIRMWARE_UPDATER", u"Firmware Tools\\updater"},
                                 {u"SymbolicName", arguments}});
        m_hal.information = m_information;
        m_page.reset();
        m_page = std::make_unique<QHScannerQTModule>(nullptr, nullptr, this, 0, nullptr);
        QString clsid = QString::fromUtf16(kPageClsid);
        m_page->setGuid(clsid);
        IPYRHAL* hal = MakeFakeHal(m_hal);
        m_page->setModule_Instance(hal);
        hal->Release();
        return *m_page;
    }
    QPushButton& Button() { return *m_page->DeviceForm()->m_btnUpdateFirmware; }
    void Click() { QMetaObject::invokeMethod(m_page.get(), "on_m_btnUpdateFirmware_clicked"); }
    std::vector<std::string> Starts()
    {
        std::vector<std::string> lines;
        std::ifstream in(m_log);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }

    int m_argc = 1;
    char m_name[8] = "tests";
    char* m_argv[2] = {m_name, nullptr};
    std::unique_ptr<QApplication> m_app;
    std::unique_ptr<QHScannerQTModule> m_page;
    std::string m_log;
    std::u16string m_information;
};

TEST_F(FirmwareUpdate, TheExitCodeDecidesTheButtonAndOneClickStartsOneProgram)
{
    struct Case {
        const char16_t* arguments;
        bool enabledAfter;
    };
    const Case cases[] = {{u"0", false}, {u"3", true}};
    size_t starts = 0;
    for (const Case& c : cases) {
        Page(c.arguments);
        ASSERT_TRUE(Button().isEnabled());  // an older firmware than the default, for an administrator
        EXPECT_TRUE(Button().isHidden());
        Button().click();  // hidden and enabled: the click runs the slot once
        ++starts;
        EXPECT_EQ(Starts().size(), starts);
        EXPECT_EQ(Starts().back(), platform::Narrow(c.arguments));
        EXPECT_EQ(Button().isEnabled(), c.enabledAfter) << platform::Narrow(c.arguments);
        EXPECT_FALSE(QHScannerQTModule::IsFirmwareUpdateRunning());
    }
    // The same firmware as the default: nothing to offer.
    m_information =
        u"<PYRScanner><FirmwareVersion>1.10</FirmwareVersion><DefaultFirmwareVersion>1.10"
        u"</DefaultFirmwareVersion></PYRScanner>";
    Page(u"0");
    EXPECT_FALSE(Button().isEnabled());
    EXPECT_EQ(Button().toolTip(), QString());
}

TEST_F(FirmwareUpdate, AProgramThatOutlivesTheWaitKeepsTheButtonDisabledAndNoSecondOneStarts)
{
    Page(u"sleep 1.5 4");
    {
        ScopedTimeScale fast(0.001);  // the 300 s wait ends after 0.3 s
        Click();
    }
    ASSERT_EQ(Starts().size(), 1u);
    EXPECT_TRUE(QHScannerQTModule::IsFirmwareUpdateRunning());
    EXPECT_FALSE(Button().isEnabled());
    Click();     // still running: nothing new
    Page(u"0");  // another page of the process
    Click();
    EXPECT_EQ(Starts().size(), 1u);
    // The program ends; the page that waited for it is gone, and the next
    // click starts a new one.
    ASSERT_TRUE(QTest::qWaitFor([] { return !QHScannerQTModule::IsFirmwareUpdateRunning(); }, 10000));
    Click();
    EXPECT_EQ(Starts().size(), 2u);
}

TEST_F(FirmwareUpdate, ThePageThatWaitedEnablesTheButtonWhenTheProgramFails)
{
    Page(u"sleep 0.8 4");
    {
        ScopedTimeScale fast(0.001);
        Click();
    }
    EXPECT_FALSE(Button().isEnabled());
    ASSERT_TRUE(QTest::qWaitFor([] { return !QHScannerQTModule::IsFirmwareUpdateRunning(); }, 10000));
    EXPECT_TRUE(Button().isEnabled());
}

TEST_F(FirmwareUpdate, OnlyAnElevatedAdministratorStartsTheProgram)
{
    Page(u"0");
    platform::SetTokenAccountOverride(platform::TokenAccount::FilteredAdministrator);
    Click();
    EXPECT_TRUE(Starts().empty());
    EXPECT_FALSE(QHScannerQTModule::IsFirmwareUpdateRunning());
}

}  // namespace
}  // namespace j82test
