// The plug-in against the real HAL service: J82HQ registered by its
// "RegServer" switch and started by COM in its own process beside a served
// simulated J82. The pages open its HAL object, find the device key by the
// service's class identifier, and the page base reaches the HAL, HWProps.ini
// and the administrator checks for the three kinds of user.
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <filesystem>

#include "hal/api/hal_control_codes.h"
#include "hal/api/instance_selection.h"
#include "hal/api/j82_inproc_ids.h"
#include "platform/files/files.h"
#include "platform/files/modules.h"
#include "platform/files/windows_path.h"
#include "platform/registry/registry.h"
#include "platform/services/tokens.h"
#include "platform/sync/sync.h"
#include "sim/engine/big_endian.h"
#include "sim/installed_device.h"
#include "support/devices/device_online_event.h"
#include "support/utilities/program_folders.h"
#include "tests/common/hal_program/hal_program.h"
#include "tests/common/program_folder.h"
#include "tests/common/rasterbuffers/raster_buffers_server.h"
#include "tests/common/root_processes.h"
#include "tests/fakes/property_sheet_host/fake_property_sheet_host.h"
#include "tests/ui_proppages/message_box_answers.h"
#include "tests/ui_proppages/ui_fixture.h"
#include "ui/proppages/device_settings_form.h"
#include "ui/proppages/qh_scanner_qt_module.h"

namespace j82test {
namespace {

constexpr const char* kInstalledName = "J82HQ_0001_0.exe";

class ServiceHal : public testing::Test {
protected:
    void SetUp() override
    {
        UseOffscreenQt();
        ASSERT_EQ(m_server.Registered(), S_OK);
        ASSERT_EQ(m_device.Status(), 0u);
        m_online = CreateEventW(nullptr, TRUE, TRUE, support::DeviceOnlineEventName(m_device.InterfacePath())->c_str());
        ASSERT_NE(m_online, nullptr);
        const std::u16string folder = DriverFolderPath();
        InstallModule("J82LD.so", folder, "J82LD.so");
        m_program = InstallHalProgram(folder, platform::Widen(kInstalledName));

        const std::u16string key = HalDeviceKeyPath(u"0001");
        m_clsid = HalInstanceRow(0).clsidText;
        const std::u16string instance = key.substr(key.rfind(u'\\') + 1);
        WriteDeviceKey(instance, {{u"SymbolicName", m_device.InterfacePath()},
                                  {u"HAL_CLSID", m_clsid},
                                  {u"FriendlyName", u"Stravo J82 #1"},
                                  {u"HAL_MODEL", u"J82"}});
        ASSERT_EQ(RunHalProgram(m_program, u"-RegServer"), 0u);
    }
    void TearDown() override
    {
        platform::SetTokenAccountOverride(std::nullopt);
        EXPECT_TRUE(WaitUntil([] { return ProcessesOfThisRoot(kInstalledName).empty(); }, 20000));
        if (m_online != nullptr) CloseHandle(m_online);
    }
    RasterBuffersServer m_server;
    sim::InstalledDevice m_device;
    HANDLE m_online = nullptr;
    std::u16string m_program;
    std::u16string m_clsid;
};

TEST_F(ServiceHal, PagesShareTheServicesHalAndNameTheDevice)
{
    {
        FakePropertySheetHost host(InstallPlugin());
        ASSERT_TRUE(host.Loaded());
        ASSERT_EQ(host.CreatePage(0, m_clsid, m_clsid), 1);
        EXPECT_EQ(host.SheetTitle(), u"Stravo J82 #1 Properties");
        ASSERT_EQ(host.CreatePage(1, m_clsid, m_clsid), 1);
        EXPECT_EQ(ProcessesOfThisRoot(kInstalledName).size(), 1u);
        host.DestroyPage(0);
        host.DestroyPage(1);
    }
    // The last page closed and released the service's object: the local
    // server ends, and a new page starts it again.
    EXPECT_TRUE(WaitUntil([] { return ProcessesOfThisRoot(kInstalledName).empty(); }, 20000));
    FakePropertySheetHost again(InstallPlugin());
    ASSERT_EQ(again.CreatePage(0, m_clsid, m_clsid), 1);
    again.DestroyPage(0);
}

TEST_F(ServiceHal, ThePageBaseReachesTheServiceTheDeviceKeyAndHWPropsForTheThreeUsers)
{
    int argc = 1;
    char name[] = "tests";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    CLSID clsid{};
    ASSERT_EQ(CLSIDFromString(m_clsid.c_str(), &clsid), S_OK);
    IPYRHAL* hal = nullptr;
    ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_IPYRHAL, reinterpret_cast<void**>(&hal)), S_OK);
    {
        QHScannerQTModule page(nullptr, nullptr, nullptr, 0, nullptr);
        QString text = QString::fromStdU16String(m_clsid);
        page.setGuid(text);
        page.setModule_Instance(hal);
        // Key names compare without case.
        EXPECT_EQ(QString::fromStdU16String(page.FindDeviceKey()).toLower(),
                  QString::fromStdU16String(HalDeviceKeyPath(u"0001")).toLower());
        EXPECT_EQ(page.ReadDeviceKeyValue(u"SymbolicName"), m_device.InterfacePath());
        EXPECT_EQ(page.SheetTitle(), QStringLiteral("Stravo J82 #1 Properties"));

        BSTR open = SysAllocString((u"<HAL_CLSID>\r\n\t" + m_clsid + u"\r\n</HAL_CLSID>").c_str());
        EXPECT_EQ(page.SendHALControl(PYRHAL_CC_OPEN, open, nullptr, nullptr, nullptr), S_OK);
        SysFreeString(open);
        BSTR supported = nullptr;
        ASSERT_EQ(page.SendHALControl(PYRHAL_CC_GET_SUPPORTED, nullptr, &supported, nullptr, nullptr), S_OK);
        ASSERT_NE(supported, nullptr);
        EXPECT_NE(std::u16string(supported).find(u"SleepTimeout"), std::u16string::npos);
        SysFreeString(supported);
        EXPECT_TRUE(page.GetScannerInfo());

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
        const std::string ini = platform::HostPathOf(ModelIniPath());
        for (const Case& c : cases) {
            platform::SetTokenAccountOverride(c.account);
            EXPECT_EQ(page.IsUserAdmin(), c.admin);
            EXPECT_EQ(page.IsUserInAdminGroup(), c.inGroup);
            EXPECT_EQ(page.WriteIniInt(u"MaintenanceWarning", 0), c.admin);
            EXPECT_EQ(std::filesystem::exists(ini), c.admin);
        }
        EXPECT_EQ(page.GetIniInt(u"MaintenanceWarning", 1, u"TWAIN"), 0);
        EXPECT_EQ(static_cast<unsigned char>(ReadTextFile(ini)[0]), 0xFF);

        LONG status = 0;
        hal->UnlockScanner(&status);
        EXPECT_EQ(page.SendHALControl(PYRHAL_CC_CLOSE, nullptr, nullptr, nullptr, nullptr), S_OK);
    }
    hal->Release();
}

// The device page over the service's object: what the simulated scanner
// reports, and a sleep time set on the page reaches its NVRAM. The page
// sends no process id, so the service's own object refuses its lock.
TEST_F(ServiceHal, TheDevicePageShowsTheSimulatedScannerAndASetReachesIt)
{
    int argc = 1;
    char name[] = "tests";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    platform::SetTokenAccountOverride(platform::TokenAccount::ElevatedAdministrator);
    CLSID clsid{};
    ASSERT_EQ(CLSIDFromString(m_clsid.c_str(), &clsid), S_OK);
    IPYRHAL* hal = nullptr;
    ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_IPYRHAL, reinterpret_cast<void**>(&hal)), S_OK);
    BSTR open = SysAllocString((u"<HAL_CLSID>\r\n\t" + m_clsid + u"\r\n</HAL_CLSID>").c_str());
    BSTR out = nullptr;
    VARIANT in;
    VARIANT result;
    VariantInit(&in);
    VariantInit(&result);
    ASSERT_EQ(hal->Control(PYRHAL_CC_OPEN, open, &out, &in, &result), S_OK);
    SysFreeString(open);
    SysFreeString(out);
    {
        QHScannerQTModule page(nullptr, nullptr, nullptr, 0, nullptr);
        QString text = QString::fromStdU16String(m_clsid);
        page.setGuid(text);
        page.setModule_Instance(hal);
        const Ui::QHScannerQTModuleConfigPanel& f = *page.DeviceForm();
        EXPECT_NE(f.m_lblScnrCfgSerNumVal->text(), QString(23, QLatin1Char('X')));
        EXPECT_NE(f.m_lblScnrCfgFwVersionVal->text(), QStringLiteral("X.X"));
        // The J82's profile: 3000 simplex and 4500 duplex pages.
        EXPECT_EQ(f.m_lblScnrCfgScanHistorySimplexVal->text(), QStringLiteral("3000"));
        EXPECT_EQ(f.m_lblScnrCfgScanHistoryDuplexVal->text(), QStringLiteral("4500"));
        EXPECT_TRUE(f.m_spnScnrCfgPwrSave->isEnabled());

        MessageBoxAnswers answers;
        const int sleep = f.m_spnScnrCfgPwrSave->value() == 20 ? 25 : 20;
        f.m_spnScnrCfgPwrSave->setValue(sleep);
        f.m_btnScnrCfgTimeoutSet->click();
        EXPECT_TRUE(answers.Boxes().empty()) << answers.Texts().front().toStdString();
        const auto nvram = m_device.Engine().State().nvram.written;
        ASSERT_TRUE(nvram.has_value());
        EXPECT_EQ(sim::LoadBE16(*nvram, 70), sleep);
        EXPECT_EQ(f.m_spnScnrCfgPwrSave->value(), sleep);  // read back by the refresh

        f.m_btnScnrCfgRollerCtReset->click();
        EXPECT_EQ(answers.Texts(),
                  std::vector<QString>{QStringLiteral("The scanner is in use by another application.")});
    }
    LONG status = 0;
    hal->UnlockScanner(&status);
    BSTR none = nullptr;
    hal->Control(PYRHAL_CC_CLOSE, nullptr, &none, &in, &result);
    SysFreeString(none);
    hal->Release();
}

// The counter resets through the in-process HAL, which hands the service
// the page's process id, so that the lock is the page's: the page runs in a
// client process of the system root (j82-ui-reset-probe), and each reset
// reaches the simulated scanner's NVRAM.
TEST_F(ServiceHal, CounterResetsThroughTheInProcessHalReachTheScannersNvram)
{
    const HMODULE inproc = LoadLibraryW(platform::Widen(ProgramFolder() + "/J82IP.so").c_str());
    ASSERT_NE(inproc, nullptr);
    auto registerServer = reinterpret_cast<HRESULT (*)()>(GetProcAddress(inproc, "DllRegisterServer"));
    ASSERT_NE(registerServer, nullptr);
    ASSERT_EQ(registerServer(), S_OK);
    FreeLibrary(inproc);
    const std::string report = platform::SystemRoot() + "/reset-probe.txt";
    EXPECT_EQ(RunCommandLine(
                  platform::Widen(ProgramFolder() + "/j82-ui-reset-probe " + platform::Narrow(m_clsid) + " " + report)),
              0u)
        << ReadTextFile(report);
    // The J82's profile: 5000 pages on the feed roller, 3000 simplex and
    // 4500 duplex pages since the last cleaning.
    EXPECT_EQ(ReadTextFile(report),
              "open 0\nRollerScanCount 5000 0\nFrictionRollerCount 0 0\nClearRollerScanCount 7500 0\n");
    const auto nvram = m_device.Engine().State().nvram.written;
    ASSERT_TRUE(nvram.has_value());
    EXPECT_EQ(sim::LoadBE32(*nvram, 73), 0u);     // the feed roller
    EXPECT_EQ(sim::LoadBE32(*nvram, 154), 0u);    // the friction roller
    EXPECT_EQ(sim::LoadBE32(*nvram, 12), 7500u);  // cleaned: the pages so far
}

}  // namespace
}  // namespace j82test
