/*
 * Takes a service program through its whole life under the service manager. The test writes the
 * service's registry key, starts it, polls until it has left its pending state, sends it two
 * controls and waits for its process to end. The outcome is read from three places: the service
 * status, the exit code and the event log. The order matters, since the key has to exist before
 * the service is opened and the process handle has to be taken while the process runs.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/files/files.h"
#include "platform/registry/registry.h"
#include "platform/services/services.h"
#include "platform/sync/sync.h"
#include "platform/windows.h"

namespace {

// If the query fails, the failure is recorded and the zeroed status is returned; 0 is not a
// pending state, so the polling loop does not go on.
SERVICE_STATUS_PROCESS StatusOf(SC_HANDLE service)
{
    SERVICE_STATUS_PROCESS status{};
    DWORD needed = 0;
    EXPECT_TRUE(QueryServiceStatusEx(service, SC_STATUS_PROCESS_INFO, reinterpret_cast<LPBYTE>(&status),
                                     sizeof status, &needed));
    return status;
}

// Gives the first string of each entry in log order and leaves out entries without strings. An
// entry from another source or of another type fails the test.
std::vector<std::u16string> LoggedTexts()
{
    std::vector<std::u16string> texts;
    for (const auto& entry : platform::ReadEventLog()) {
        EXPECT_EQ(entry.source, u"J82AtlTestService");
        EXPECT_EQ(entry.type, EVENTLOG_INFORMATION_TYPE);
        if (!entry.strings.empty()) texts.push_back(entry.strings[0]);
    }
    return texts;
}

// Started by the service manager, the module runs its loop as the service
// whose name its string table gives, reports running once its classes are
// registered and ends at the stop control.
TEST(AtlServiceModule, RunsAsServiceUntilStopped)
{
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SYSTEM\\CurrentControlSet\\Services\\J82AtlTestService", 0,
                              nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const std::u16string image = u"j82-atl-service -Service";
    // The size is in bytes and includes the closing zero: 24 characters plus 1, times 2, gives 50.
    RegSetValueExW(key, u"ImagePath", 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>(image.c_str()),
                   static_cast<DWORD>((image.size() + 1) * 2));
    RegCloseKey(key);
    SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    SC_HANDLE service = OpenServiceW(manager, u"J82AtlTestService", SERVICE_ALL_ACCESS);
    ASSERT_NE(service, nullptr);

    ASSERT_TRUE(StartServiceW(service, 0, nullptr)) << GetLastError();
    // Ends as soon as the state changes, and after 4000 rounds of 2 ms, about 8 seconds, at the
    // latest.
    for (int i = 0; i < 4000 && StatusOf(service).dwCurrentState == SERVICE_START_PENDING; ++i) usleep(2000);
    const SERVICE_STATUS_PROCESS running = StatusOf(service);
    ASSERT_EQ(running.dwCurrentState, static_cast<DWORD>(SERVICE_RUNNING));
    EXPECT_EQ(running.dwControlsAccepted, SERVICE_ACCEPT_STOP);
    // The open handle keeps the exit code readable after the process has ended.
    HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, running.dwProcessId);
    ASSERT_NE(process, nullptr);

    SERVICE_STATUS status{};
    // Controls 128 to 255 are left to the service to define, so the manager passes 200 on.
    EXPECT_TRUE(ControlService(service, 200, &status));  // no member for it: logged
    ASSERT_TRUE(ControlService(service, SERVICE_CONTROL_STOP, &status));
    // The service may be stopping or already stopped at this point, so the check is just that it
    // no longer runs.
    EXPECT_NE(status.dwCurrentState, SERVICE_RUNNING);
    ASSERT_EQ(WaitForSingleObject(process, 20000), WAIT_OBJECT_0);
    // Starts at 99 so that the 0 below must come from the call.
    DWORD exitCode = 99;
    EXPECT_TRUE(GetExitCodeProcess(process, &exitCode));
    EXPECT_EQ(exitCode, 0u);
    CloseHandle(process);
    EXPECT_EQ(StatusOf(service).dwCurrentState, static_cast<DWORD>(SERVICE_STOPPED));
    EXPECT_EQ(LoggedTexts(), (std::vector<std::u16string>{u"Service started/resumed", u"Bad service request"}));

    CloseServiceHandle(service);
    CloseServiceHandle(manager);
}

}  // namespace
