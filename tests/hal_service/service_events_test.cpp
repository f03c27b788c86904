// J82HQ as a service receiving what the system sends it: the controls, its
// own device's removal and arrival (through the device tree's broadcasts),
// other devices, power and session changes, and the launcher's button
// events its poll sets.
#include <algorithm>
#include <chrono>
#include <thread>

#include "hal/api/hal_control_codes.h"
#include "hal/api/instance_selection.h"
#include "hal/api/pyrhal.h"
#include "hal/service/buttons_document.h"
#include "platform/com/atl/atl.h"
#include "platform/devices/device_notifications.h"
#include "platform/devices/device_tree.h"
#include "platform/registry/registry.h"
#include "platform/services/services.h"
#include "platform/sync/sync.h"
#include "sim/engine/command_log.h"
#include "tests/common/hal_program/hal_program.h"
#include "tests/common/scoped_time_scale.h"
#include "tests/hal_service/hal_fixture.h"
#include "tests/hal_service/hal_service_fixture.h"

namespace j82test {
namespace {

constexpr BYTE kPresses = 0x80;
constexpr BYTE kLong = 0x40;
constexpr std::uint8_t kResetFirmware = 0xFF;

using ServiceEvents = RunningHalService;

// The service's handler answers a control sent as the system sends it.
DWORD SystemControl(const std::u16string& service, DWORD control, DWORD eventType = 0,
                    const std::vector<BYTE>& data = {})
{
    DWORD answer = 0xDEAD;
    if (!platform::SendServiceSystemControl(service, control, eventType, data, answer))
        return 0xBAD0000 + GetLastError();
    return answer;
}

TEST_F(ServiceEvents, OwnRemovalAndArrivalSwitchTheOnlineEvent)
{
    // Present at the start: set.
    EXPECT_TRUE(WaitUntil([this] { return OnlineEventSet(); }));
    m_device.Unplug();
    EXPECT_FALSE(OnlineEventSet());
    EXPECT_TRUE(OnlineEventExists());

    // Another model arriving while the own device is away changes nothing.
    platform::devices::UsbDeviceInstallation other;
    other.vendorId = 0x1234;
    other.productId = 0x0001;
    other.instanceName = u"OTHER01";
    other.friendlyName = u"Another scanner";
    ASSERT_EQ(platform::devices::InstallUsbDevice(other), 0u);
    EXPECT_FALSE(OnlineEventSet());

    m_device.Replug();
    EXPECT_TRUE(OnlineEventSet());
    // A failed query-remove of the own device clears it too.
    EXPECT_EQ(platform::devices::BroadcastDeviceInterfaceEvent(
                  DBT_DEVICEQUERYREMOVEFAILED, platform::devices::kStillImageClass, m_device.InterfacePath()),
              1u);
    EXPECT_FALSE(OnlineEventSet());
    // Matched without regard to case.
    std::u16string upper = m_device.InterfacePath();
    for (char16_t& c : upper) c = static_cast<char16_t>(c >= u'a' && c <= u'z' ? c - 32 : c);
    platform::devices::BroadcastDeviceInterfaceEvent(DBT_DEVICEARRIVAL, platform::devices::kStillImageClass, upper);
    EXPECT_TRUE(OnlineEventSet());
}

// Controls without an action answer 120 and are logged as bad requests;
// the manager refuses those the service does not accept.
TEST_F(ServiceEvents, AnswersEveryControl)
{
    SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    SC_HANDLE service = OpenServiceW(manager, m_serviceName.c_str(), SERVICE_ALL_ACCESS);
    ASSERT_NE(service, nullptr);
    SERVICE_STATUS status{};
    for (const DWORD control : {SERVICE_CONTROL_PAUSE, SERVICE_CONTROL_CONTINUE, SERVICE_CONTROL_INTERROGATE}) {
        EXPECT_TRUE(ControlService(service, control, &status)) << control;
        EXPECT_EQ(status.dwCurrentState, static_cast<DWORD>(SERVICE_RUNNING));
    }
    for (DWORD control = SERVICE_CONTROL_PARAMCHANGE; control <= SERVICE_CONTROL_NETBINDDISABLE; ++control) {
        EXPECT_FALSE(ControlService(service, control, &status));
        EXPECT_EQ(GetLastError(), ERROR_INVALID_SERVICE_CONTROL) << control;
    }
    EXPECT_FALSE(Logged(u"Bad service request"));
    EXPECT_FALSE(ControlService(service, 200, &status));
    EXPECT_EQ(GetLastError(), ERROR_CALL_NOT_IMPLEMENTED);
    CloseServiceHandle(service);
    CloseServiceHandle(manager);
    EXPECT_TRUE(Logged(u"Bad service request"));

    EXPECT_EQ(SystemControl(m_serviceName, SERVICE_CONTROL_HARDWAREPROFILECHANGE), ERROR_CALL_NOT_IMPLEMENTED);
    // A device event of no still-image interface, power and session events.
    EXPECT_EQ(SystemControl(m_serviceName, SERVICE_CONTROL_DEVICEEVENT, DBT_DEVICEARRIVAL), 0u);
    EXPECT_EQ(SystemControl(m_serviceName, SERVICE_CONTROL_POWEREVENT, 0x000A), 0u);
    DWORD answer = 0;
    for (const DWORD type : {7u, 8u, 3u, 9u}) {
        ASSERT_TRUE(platform::SendServiceSessionChange(m_serviceName, type, 1, answer));
        EXPECT_EQ(answer, 0u);
    }
    EXPECT_TRUE(Logged(u"WTS_SESSION_LOCK"));
    EXPECT_TRUE(Logged(u"WTS_SESSION_UNLOCK"));
    EXPECT_TRUE(Logged(u"WTS_REMOTE_CONNECT"));
    EXPECT_EQ(State(), static_cast<DWORD>(SERVICE_RUNNING));
}

// The stop control ends the service; its notifications go with it.
TEST_F(ServiceEvents, StopEndsTheServiceAndItsNotifications)
{
    SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    SC_HANDLE service = OpenServiceW(manager, m_serviceName.c_str(), SERVICE_ALL_ACCESS);
    SERVICE_STATUS status{};
    ASSERT_TRUE(ControlService(service, SERVICE_CONTROL_STOP, &status));
    // The handler reports a pending stop; on a busy machine the service's
    // main thread may already have reported the stop itself by the time the
    // manager reads the status back.
    EXPECT_TRUE(status.dwCurrentState == SERVICE_STOP_PENDING || status.dwCurrentState == SERVICE_STOPPED)
        << status.dwCurrentState;
    EXPECT_TRUE(WaitUntil([this] { return State() == SERVICE_STOPPED; }, 20000));
    CloseServiceHandle(service);
    CloseServiceHandle(manager);
    EXPECT_EQ(platform::devices::BroadcastDeviceInterfaceEvent(DBT_DEVICEARRIVAL, platform::devices::kStillImageClass,
                                                               m_device.InterfacePath()),
              0u);
}

class ServiceWithoutVid : public RunningHalService {
protected:
    void BeforeStart() override
    {
        WriteMachineStrings(HalDeviceKeyPath(m_deviceKeyNumber),
                            {{u"SymbolicName", u"\\\\?\\usb#pid_0000#nothing#{6bdd1fc6-810f-11d0-bec7-08002be2092f}"}});
    }
};

// A SymbolicName without "VID_": no device-online event, so the driver
// refuses every open of the scanner.
TEST_F(ServiceWithoutVid, HasNoOnlineEvent)
{
    EXPECT_FALSE(OnlineEventExists());
    m_device.Unplug();
    m_device.Replug();
    EXPECT_FALSE(OnlineEventExists());
}

// A driver whose button poll never returns: the stop waits the thread wait
// for the poll thread and then goes on without it.
class ServiceWithAStuckPoll : public RunningHalService {
protected:
    void BeforeStart() override
    {
        InstallModule(fake_lld::kDriverWithStuckPoll, DriverFolderPath(), fake_lld::kDriverInstalledName);
    }
    static bool PollStuck()
    {
        HANDLE stuck = OpenEventW(SYNCHRONIZE, FALSE, fake_lld::kStuckPollEvent);
        if (stuck == nullptr) return false;
        const bool set = WaitForSingleObject(stuck, 0) == WAIT_OBJECT_0;
        CloseHandle(stuck);
        return set;
    }

    // The service's clock: its 60 s thread wait lasts 12 s. The clock runs
    // the service manager's 30 s wait for the start too (6 s here), and an
    // instrumented build on a busy machine may take more than 2 s to start.
    ScopedTimeScale m_scale{0.2};
};

TEST_F(ServiceWithAStuckPoll, TheStopEndsTheServiceAndItsProcessAfterTheThreadWait)
{
    ASSERT_TRUE(WaitUntil(PollStuck));
    SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    SC_HANDLE service = OpenServiceW(manager, m_serviceName.c_str(), SERVICE_ALL_ACCESS);
    SERVICE_STATUS status{};
    // The handler's own wait for the thread outlasts the manager's wait for
    // its answer: what ControlService says is not the point here.
    ControlService(service, SERVICE_CONTROL_STOP, &status);
    CloseServiceHandle(service);
    CloseServiceHandle(manager);
    EXPECT_TRUE(WaitUntil([this] { return State() == SERVICE_STOPPED; }, 60000));
    EXPECT_TRUE(WaitUntil([this] { return ProcessesOfThisRoot(platform::Narrow(m_serviceName)).empty(); }, 60000));
    EXPECT_TRUE(Logged(u"The button poll thread did not end; the service stops without it"));
}

// The launcher's events: created by the launcher (here the test), opened
// and set by the service's poll.
class ButtonEvents : public RunningHalService {
protected:
    void TearDown() override
    {
        for (HANDLE event : m_events) CloseHandle(event);
        RunningHalService::TearDown();
    }
    HANDLE LauncherEvent(const std::u16string& name)
    {
        HANDLE event = CreateEventW(nullptr, TRUE, FALSE, name.c_str());
        m_events.push_back(event);
        return event;
    }
    void Press(BYTE flags, BYTE button, BYTE function)
    {
        sim::SimulatedDevice& engine = m_device.Engine();
        ASSERT_TRUE(engine.WaitForPendingRequests(1, 10000));
        sim::DeviceEvent event{};
        event[0] = static_cast<std::uint8_t>(flags | 1);
        event[1] = button;
        event[6] = function;
        engine.RaiseEvent(event);
    }
    static bool Signalled(HANDLE event, DWORD ms = 5000) { return WaitForSingleObject(event, ms) == WAIT_OBJECT_0; }

    std::vector<HANDLE> m_events;
};

TEST_F(ButtonEvents, AShortPressOfButtonOneSignalsSimplex)
{
    HANDLE configure = LauncherEvent(u"Global\\{72387F00-6A2E-4E02-809F-A1F58B57F390}!Stravo J82 Scanner!Configure");
    HANDLE simplex = LauncherEvent(u"Global\\{72387F00-6A2E-4E02-809F-A1F58B57F390}!Stravo J82 Scanner!SIMPLEX:F3!2");
    Press(kPresses, 2, 3);
    EXPECT_TRUE(Signalled(simplex));
    EXPECT_FALSE(Signalled(configure, 0));
}

TEST_F(ButtonEvents, ALongPressOfButtonTwoSignalsConfigureAndDuplex)
{
    HANDLE configure = LauncherEvent(LauncherConfigureEventName(m_friendlyName));
    HANDLE duplex = LauncherEvent(u"Global\\{72387F00-6A2E-4E02-809F-A1F58B57F390}!Stravo J82 Scanner!DUPLEX:F1!9");
    Press(kPresses | kLong, 3, 1);
    EXPECT_TRUE(Signalled(duplex));
    EXPECT_TRUE(Signalled(configure, 0));
}

// After a signalled press the poll pauses 2000 ms; after a press whose
// event is missing it polls again after 500 ms.
TEST_F(ButtonEvents, ThePollPausesLongerAfterASignal)
{
    // Function 4's event does not exist: the poll goes on after 500 ms.
    Press(kPresses, 2, 4);
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    HANDLE fifth = LauncherEvent(LauncherFunctionEventName(m_friendlyName, false, 5));
    const auto missing = std::chrono::steady_clock::now();
    Press(kPresses, 2, 5);
    ASSERT_TRUE(Signalled(fifth));
    EXPECT_LT(std::chrono::steady_clock::now() - missing, std::chrono::milliseconds(1500));

    // After a signalled press it pauses 2000 ms.
    HANDLE first = LauncherEvent(LauncherFunctionEventName(m_friendlyName, false, 1));
    HANDLE second = LauncherEvent(LauncherFunctionEventName(m_friendlyName, false, 2));
    std::this_thread::sleep_for(std::chrono::milliseconds(2000));
    Press(kPresses, 2, 1);
    ASSERT_TRUE(Signalled(first));
    const auto signalled = std::chrono::steady_clock::now();
    Press(kPresses, 2, 2);
    ASSERT_TRUE(Signalled(second));
    EXPECT_GE(std::chrono::steady_clock::now() - signalled, std::chrono::milliseconds(1500));
}

// Suspend stops the poll (a press is not signalled), resume starts it
// again; a session lock reaches the clients' drivers only, and the poll
// goes on.
TEST_F(ButtonEvents, SuspendStopsThePollAndResumeRestartsIt)
{
    HANDLE press = LauncherEvent(LauncherFunctionEventName(m_friendlyName, true, 6));
    DWORD answer = 1;
    ASSERT_TRUE(platform::SendServicePowerEvent(m_serviceName, PBT_APMSUSPEND, answer));
    EXPECT_EQ(answer, 0u);
    auto resets = [] {
        const auto entries = sim::CommandLog::Instance().EntriesOf("scanner0");
        return std::count_if(entries.begin(), entries.end(), [](const sim::LogEntry& e) {
            return e.opcode == kResetFirmware && e.phase == sim::LogPhase::Command;
        });
    };
    EXPECT_EQ(resets(), 0);
    ASSERT_TRUE(platform::SendServicePowerEvent(m_serviceName, PBT_APMRESUMEAUTOMATIC, answer));
    // The internal object's driver is told 0x4112: it resets the firmware.
    EXPECT_EQ(resets(), 1);
    ASSERT_TRUE(platform::SendServiceSessionChange(m_serviceName, 7, 1, answer));
    Press(kPresses, 3, 6);
    EXPECT_TRUE(Signalled(press));
}

// While a client of the console session has the buttons the poll takes no
// lock; the first poll after it gives them back is not signalled, even for a
// press it finds.
TEST_F(ButtonEvents, AClientTakesTheButtonsOverAndTheFirstPollAfterIsDropped)
{
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
    {
        CComPtr<IPYRHAL> hal;
        ASSERT_EQ(CoCreateInstance(HalInstanceRow(0).clsid, nullptr, CLSCTX_LOCAL_SERVER, IID_IPYRHAL,
                                   reinterpret_cast<void**>(&hal.p)),
                  S_OK);
        auto send = [&hal](LONG code, VARIANT in) {
            CComBSTR out;
            VARIANT result{};
            const HRESULT hr = hal->Control(code, nullptr, &out, &in, &result);
            VariantClear(&result);
            return hr;
        };
        HANDLE taken = LauncherEvent(LauncherFunctionEventName(m_friendlyName, false, 7));
        HANDLE after = LauncherEvent(LauncherFunctionEventName(m_friendlyName, false, 8));
        ASSERT_EQ(send(PYRHAL_CC_DISABLE_BUTTON_THREAD, Dword(GetCurrentProcessId())), S_OK);
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
        Press(kPresses, 2, 7);
        EXPECT_FALSE(Signalled(taken, 1500));
        ASSERT_EQ(send(PYRHAL_CC_ENABLE_BUTTON_THREAD, VARIANT{}), S_OK);
        EXPECT_FALSE(Signalled(taken, 1500));
        Press(kPresses, 2, 8);
        EXPECT_TRUE(Signalled(after));
        EXPECT_FALSE(Signalled(taken, 0));
    }
    CoUninitialize();
}

class DisabledLongPresses : public ButtonEvents {
protected:
    void BeforeStart() override
    {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Lumexa\\J82", 0, nullptr, 0,
                                  KEY_ALL_ACCESS | KEY_WOW64_32KEY, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        const DWORD disable = 0x10000;
        RegSetValueExW(key, u"DisableButtons", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&disable), sizeof disable);
        RegCloseKey(key);
    }
};

TEST_F(DisabledLongPresses, OnlyTheShortPressOfButtonOneIsSignalled)
{
    HANDLE configure = LauncherEvent(LauncherConfigureEventName(m_friendlyName));
    HANDLE longPress = LauncherEvent(LauncherFunctionEventName(m_friendlyName, false, 2));
    HANDLE shortPress = LauncherEvent(LauncherFunctionEventName(m_friendlyName, false, 3));
    Press(kPresses | kLong, 2, 2);
    Press(kPresses, 2, 3);
    EXPECT_TRUE(Signalled(shortPress));
    EXPECT_FALSE(Signalled(longPress, 0));
    EXPECT_FALSE(Signalled(configure, 0));
}

struct ParseCase {
    const char16_t* xml;
    bool read;
    bool button1;
    bool button2;
    bool longPress;
    int function;
};

class ButtonsDocuments : public testing::TestWithParam<ParseCase> {};

TEST_P(ButtonsDocuments, ReadAsThePollReadsThem)
{
    const ParseCase& c = GetParam();
    ButtonPress press;
    EXPECT_EQ(ParseButtonsXml(c.xml, press.button1, press.button2, press.longPress, press.function), c.read);
    EXPECT_EQ(press.button1, c.button1);
    EXPECT_EQ(press.button2, c.button2);
    EXPECT_EQ(press.longPress, c.longPress);
    EXPECT_EQ(press.function, c.function);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ButtonsDocuments,
    testing::Values(ParseCase{u"<Buttons>\r\n</Buttons>", false, false, false, false, 1},
                    ParseCase{u"<Buttons><Button ID=\"2\"><Event Function=\"3\">Short</Event></Button></Buttons>", true,
                              true, false, false, 3},
                    ParseCase{u"<Buttons><Button ID=\"3\"><Event Function=\"1\">Long</Event></Button></Buttons>", true,
                              false, true, true, 1},
                    // An event of its own: the function only, no press.
                    ParseCase{u"<Buttons><Event Function=\"7\"/></Buttons>", true, false, false, false, 7},
                    ParseCase{u"<Buttons><Button ID=\"4\"><Event Function=\"3\">Long</Event></Button></Buttons>", false,
                              false, false, false, 1},
                    ParseCase{u"<Buttons><Button ID=\"2\"><Event>Twice</Event></Button></Buttons>", false, true, false,
                              false, 1},
                    ParseCase{u"not a document", false, false, false, false, 1}));

TEST(DisableButtons, EachBitIgnoresItsButton)
{
    struct Case {
        DWORD bits;
        bool longPress;
        bool button1;
        bool button2;
    } cases[] = {{0x1, false, false, true},    {0x2, false, true, false},    {0x10000, true, false, true},
                 {0x10000, false, true, true}, {0x20000, true, true, false}, {0x4000 | 0x8000, true, true, true}};
    for (const Case& c : cases) {
        ButtonPress press{true, true, c.longPress, 1};
        ApplyDisableButtons(c.bits, press);
        EXPECT_EQ(press.button1, c.button1) << std::hex << c.bits;
        EXPECT_EQ(press.button2, c.button2) << std::hex << c.bits;
    }
}

}  // namespace
}  // namespace j82test
