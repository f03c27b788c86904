/*
 * Checks how the service manager derives a service's configuration and state, without running a
 * service program. Configuration comes from the registry key the fixture writes. For the state,
 * the test plays the service itself: it reports through platform::ReportServiceStatus and collects
 * controls with platform::TakeServiceControl. A reported state counts only while the process named
 * in it is alive, so the last tests report process ids that have already ended.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <vector>

#include "platform/files/files.h"
#include "platform/registry/registry.h"
#include "platform/services/services.h"
#include "platform/sync/sync.h"
#include "platform/windows.h"

namespace {

// Writes an auto-start service with one dependency and holds the manager handle. Tests open their
// own service handles, because the access rights asked for are part of what they check.
class ServiceManager : public testing::Test {
protected:
    void SetUp() override
    {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SYSTEM\\CurrentControlSet\\Services\\J82HQ_0001_3", 0, nullptr,
                                  0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        const DWORD type = SERVICE_WIN32_OWN_PROCESS;
        const DWORD start = SERVICE_AUTO_START;
        RegSetValueExW(key, u"Type", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&type), 4);
        RegSetValueExW(key, u"Start", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&start), 4);
        const std::u16string image = u"\"C:\\Program Files\\Lumexa\\J82\\J82HQ_0001_3.exe\"";
        RegSetValueExW(key, u"ImagePath", 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>(image.c_str()),
                       static_cast<DWORD>((image.size() + 1) * 2));
        // The explicit length keeps the embedded nulls, at which a plain literal conversion would
        // stop. The 7 units are the five letters of RPCSS, its terminator and the extra null that
        // ends a REG_MULTI_SZ list, 14 bytes in all.
        const std::u16string depends(u"RPCSS\0\0", 7);
        RegSetValueExW(key, u"DependOnService", 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(depends.data()),
                       static_cast<DWORD>(depends.size() * 2));
        RegCloseKey(key);
        m_manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
        ASSERT_NE(m_manager, nullptr);
    }
    void TearDown() override { CloseServiceHandle(m_manager); }

    SERVICE_STATUS_PROCESS Status(SC_HANDLE service)
    {
        SERVICE_STATUS_PROCESS status{};
        DWORD needed = 0;
        EXPECT_TRUE(QueryServiceStatusEx(service, SC_STATUS_PROCESS_INFO, reinterpret_cast<LPBYTE>(&status),
                                         sizeof status, &needed));
        return status;
    }
    // The state the manager reads for the test's service now.
    SERVICE_STATUS_PROCESS QueriedStatus()
    {
        // Opens a fresh handle with only the query right, which is all that reading the status
        // needs.
        SC_HANDLE service = OpenServiceW(m_manager, u"J82HQ_0001_3", SERVICE_QUERY_STATUS);
        const SERVICE_STATUS_PROCESS status = Status(service);
        CloseServiceHandle(service);
        return status;
    }

    SC_HANDLE m_manager = nullptr;
};

TEST_F(ServiceManager, ServicesAreTheKeysUnderServices)
{
    EXPECT_EQ(OpenServiceW(m_manager, u"NoSuchService", SERVICE_ALL_ACCESS), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_SERVICE_DOES_NOT_EXIST);
    // The key was created in upper case; finding it by this spelling shows that service names
    // ignore case.
    SC_HANDLE service = OpenServiceW(m_manager, u"j82hq_0001_3", SERVICE_ALL_ACCESS);
    ASSERT_NE(service, nullptr);

    DWORD needed = 0;
    // The usual two-step query: the first call has no buffer and fails, but leaves the required
    // size in needed for the second.
    EXPECT_FALSE(QueryServiceConfigW(service, nullptr, 0, &needed));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    std::vector<BYTE> buffer(needed);
    // The string pointers in config point into the same buffer, so it must outlive every use of
    // them.
    auto* config = reinterpret_cast<LPQUERY_SERVICE_CONFIGW>(buffer.data());
    ASSERT_TRUE(QueryServiceConfigW(service, config, needed, &needed));
    EXPECT_EQ(config->dwServiceType, SERVICE_WIN32_OWN_PROCESS);
    EXPECT_EQ(config->dwStartType, SERVICE_AUTO_START);
    EXPECT_EQ(std::u16string(config->lpBinaryPathName), u"\"C:\\Program Files\\Lumexa\\J82\\J82HQ_0001_3.exe\"");
    EXPECT_EQ(std::u16string(config->lpDependencies), u"RPCSS");
    // RPCSS fills indexes 0 to 4 and index 5 is its terminator, so the null at 6 is the one that
    // closes the list.
    EXPECT_EQ(config->lpDependencies[6], 0);

    // Never reported: stopped, and a stop has nothing to stop.
    EXPECT_EQ(Status(service).dwCurrentState, SERVICE_STOPPED);
    SERVICE_STATUS sent{};
    EXPECT_FALSE(ControlService(service, SERVICE_CONTROL_STOP, &sent));
    EXPECT_EQ(GetLastError(), ERROR_SERVICE_NOT_ACTIVE);
    CloseServiceHandle(service);
    // The first close ended the handle, so closing it again has to fail.
    EXPECT_FALSE(CloseServiceHandle(service));
}

TEST_F(ServiceManager, StopReachesTheServiceThroughItsReportedState)
{
    // The test's own process id is used because that process is certain to be alive; with a dead
    // one the service would read as stopped and refuse the control.
    SERVICE_STATUS_PROCESS running{
        SERVICE_WIN32_OWN_PROCESS, SERVICE_RUNNING, SERVICE_ACCEPT_STOP, 0, 0, 0, 0, GetCurrentProcessId(), 0};
    ASSERT_TRUE(platform::ReportServiceStatus(u"J82HQ_0001_3", running));
    // SERVICE_QUERY_STATUS does not include the right to stop, so the control is refused although
    // the service is running and accepts stops.
    SC_HANDLE queryOnly = OpenServiceW(m_manager, u"J82HQ_0001_3", SERVICE_QUERY_STATUS);
    SERVICE_STATUS sent{};
    EXPECT_FALSE(ControlService(queryOnly, SERVICE_CONTROL_STOP, &sent));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    CloseServiceHandle(queryOnly);

    SC_HANDLE service = OpenServiceW(m_manager, u"J82HQ_0001_3", SERVICE_ALL_ACCESS);
    EXPECT_EQ(Status(service).dwProcessId, GetCurrentProcessId());
    // Zero means no control is waiting, so the denied stop above was not passed on.
    EXPECT_EQ(platform::TakeServiceControl(u"J82HQ_0001_3"), 0u);
    ASSERT_TRUE(ControlService(service, SERVICE_CONTROL_STOP, &sent));
    // Nothing has reacted to the stop yet. The state stays running until the service side reports
    // another one.
    EXPECT_EQ(sent.dwCurrentState, SERVICE_RUNNING);
    EXPECT_EQ(platform::TakeServiceControl(u"J82HQ_0001_3"), SERVICE_CONTROL_STOP);
    // Taking a control removes it: the same stop is not delivered twice.
    EXPECT_EQ(platform::TakeServiceControl(u"J82HQ_0001_3"), 0u);

    // Only the state changes; SERVICE_ACCEPT_STOP is still set. The refusal below therefore comes
    // from the pending stop and not from the accepted controls.
    running.dwCurrentState = SERVICE_STOP_PENDING;
    ASSERT_TRUE(platform::ReportServiceStatus(u"J82HQ_0001_3", running));
    EXPECT_FALSE(ControlService(service, SERVICE_CONTROL_STOP, &sent));
    EXPECT_EQ(GetLastError(), ERROR_SERVICE_CANNOT_ACCEPT_CTRL);
    CloseServiceHandle(service);
}

TEST_F(ServiceManager, ServiceWhoseProcessIsGoneReadsStopped)
{
    // Kept in a variable because CreateProcessW takes a writable command line.
    std::u16string line = u"/bin/true";
    STARTUPINFOW startup{};
    PROCESS_INFORMATION info{};
    ASSERT_TRUE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info));
    // The process must have ended before its id is reported, otherwise the service could still
    // read as stop pending.
    ASSERT_EQ(WaitForSingleObject(info.hProcess, 10000), WAIT_OBJECT_0);
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);

    SERVICE_STATUS_PROCESS pending{SERVICE_WIN32_OWN_PROCESS, SERVICE_STOP_PENDING, 0, 0, 0, 0, 0, info.dwProcessId, 0};
    ASSERT_TRUE(platform::ReportServiceStatus(u"J82HQ_0001_3", pending));
    const SERVICE_STATUS_PROCESS status = QueriedStatus();
    EXPECT_EQ(status.dwCurrentState, SERVICE_STOPPED);
    // The service never reported a stop of its own, so the manager supplies this exit code in
    // place of the reported 0.
    EXPECT_EQ(status.dwWin32ExitCode, ERROR_PROCESS_ABORTED);
}

// A killed service whose starter has not reaped it yet: its process has
// ended, so the service is stopped and may be started again at once.
TEST_F(ServiceManager, ServiceWhoseProcessEndedButIsNotYetReapedReadsStopped)
{
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    // _exit leaves the child at once, without running the exit handlers or flushing the output
    // buffers it inherited from the test process.
    if (child == 0) _exit(0);
    siginfo_t info{};
    // WNOWAIT waits for the child's end but leaves it unreaped. Its id therefore still exists, and
    // a mere check for the id's existence would take the service for running.
    ASSERT_EQ(waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOWAIT), 0);

    SERVICE_STATUS_PROCESS running{
        SERVICE_WIN32_OWN_PROCESS, SERVICE_RUNNING, SERVICE_ACCEPT_STOP, 0, 0, 0, 0, static_cast<DWORD>(child), 0};
    ASSERT_TRUE(platform::ReportServiceStatus(u"J82HQ_0001_3", running));
    const SERVICE_STATUS_PROCESS status = QueriedStatus();
    EXPECT_EQ(status.dwCurrentState, SERVICE_STOPPED);
    EXPECT_EQ(status.dwWin32ExitCode, ERROR_PROCESS_ABORTED);
    // Reaps the child only after the status was read; doing it earlier would turn this into the
    // previous test's case.
    waitpid(child, nullptr, 0);
}

}  // namespace
