/*
 * Runs the HAL program as a real service next to a simulated device for the length of one test.
 * SetUp derives the names from the device's driver key, installs driver and program, registers the
 * service and returns once it is running; TearDown stops it and waits for its process to go. The
 * query helpers open and close their handles on every call, so they can be polled and keep nothing
 * alive between calls.
 */
#include "tests/hal_service/hal_service_fixture.h"

#include "hal/api/instance_selection.h"
#include "platform/services/services.h"
#include "platform/sync/sync.h"
#include "support/devices/device_online_event.h"
#include "support/utilities/program_folders.h"
#include "tests/common/hal_program/hal_program.h"
#include "tests/hal_service/hal_fixture.h"

namespace j82test {

void RunningHalService::SetUp()
{
    ASSERT_EQ(m_device.Status(), 0u);
    const std::u16string& driverKey = m_device.Tree().driverKeyName;
    // A driver key ending in "\0001" gives "0001" and so the service name J82HQ_0001_0, which also
    // names the program file below.
    m_deviceKeyNumber = driverKey.substr(driverKey.rfind(u'\\') + 1);
    m_serviceName = u"J82HQ_" + m_deviceKeyNumber + u"_0";
    m_friendlyName = u"Stravo J82 Scanner";
    InstallModule("J82LD.so", DriverFolderPath(), "J82LD.so");
    std::u16string folder;
    ASSERT_TRUE(GetProgramFilesFolder(u"J82", folder));
    m_program = InstallHalProgram(folder, m_serviceName + u".exe");
    // As the installation leaves it: the device key names its program.
    WriteMachineStrings(m_device.Tree().deviceKeyPath, {{u"HAL_PATH", m_program}});
    // Runs after HAL_PATH is written, so an override can still replace it, and before the program
    // is first run.
    BeforeStart();
    ASSERT_EQ(RunHalProgram(m_program, u"-Service"), 0u);

    SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    SC_HANDLE service = OpenServiceW(manager, m_serviceName.c_str(), SERVICE_ALL_ACCESS);
    ASSERT_NE(service, nullptr);
    ASSERT_TRUE(StartServiceW(service, 0, nullptr)) << GetLastError();
    CloseServiceHandle(service);
    CloseServiceHandle(manager);
    // StartServiceW returns while the service may still be starting, so the test body has to wait
    // for the running state.
    ASSERT_TRUE(WaitUntil([this] { return State() == SERVICE_RUNNING; }, 20000));
}

void RunningHalService::TearDown()
{
    SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    SC_HANDLE service = OpenServiceW(manager, m_serviceName.c_str(), SERVICE_ALL_ACCESS);
    // TearDown also runs after a SetUp that failed early, when there may be no service to stop.
    if (service != nullptr) {
        SERVICE_STATUS status{};
        ControlService(service, SERVICE_CONTROL_STOP, &status);
        CloseServiceHandle(service);
    }
    CloseServiceHandle(manager);
    EXPECT_TRUE(WaitUntil([this] { return State() == SERVICE_STOPPED; }, 20000));
    // A service can report stopped shortly before its process exits. The result is not checked, so
    // a lingering process only costs the wait.
    WaitUntil([this] { return ProcessesOfThisRoot(platform::Narrow(m_serviceName)).empty(); });
}

DWORD RunningHalService::State()
{
    SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    SC_HANDLE service = OpenServiceW(manager, m_serviceName.c_str(), SERVICE_QUERY_STATUS);
    SERVICE_STATUS status{};
    const bool read = service != nullptr && QueryServiceStatus(service, &status);
    if (service != nullptr) CloseServiceHandle(service);
    CloseServiceHandle(manager);
    // 0 is none of the service states (SERVICE_STOPPED is 1), so an unreadable service is not
    // taken for a stopped one.
    return read ? status.dwCurrentState : 0;
}

bool RunningHalService::OnlineEventExists()
{
    HANDLE event = OpenEventW(SYNCHRONIZE, FALSE, support::DeviceOnlineEventName(m_device.InterfacePath())->c_str());
    if (event == nullptr) return false;
    // A handle kept open would keep the event in existence after its owner closed it, and later
    // checks would still find it.
    CloseHandle(event);
    return true;
}

bool RunningHalService::OnlineEventSet()
{
    HANDLE event = OpenEventW(SYNCHRONIZE, FALSE, support::DeviceOnlineEventName(m_device.InterfacePath())->c_str());
    if (event == nullptr) return false;
    // A zero timeout reads the state without blocking. A missing event and an unset one both give
    // false.
    const bool set = WaitForSingleObject(event, 0) == WAIT_OBJECT_0;
    CloseHandle(event);
    return set;
}

bool RunningHalService::Logged(const std::u16string& text)
{
    for (const platform::EventLogEntry& entry : platform::ReadEventLog()) {
        // The text must match the first string exactly; entries without strings are passed over
        // before it is indexed.
        if (entry.source == m_serviceName && !entry.strings.empty() && entry.strings[0] == text) return true;
    }
    return false;
}

}  // namespace j82test
