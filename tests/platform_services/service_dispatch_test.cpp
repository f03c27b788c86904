/*
 * Runs j82-test-service as a separate process through the service control functions and checks
 * both sides of the exchange. The fixture writes the service's registry key, opens the service
 * through the manager and keeps a handle on the process it starts. The caller's side is checked by
 * return values and last errors, the service's side by the lines the program appends to its log.
 * The process must have exited before the end of that log is compared, because its last line is
 * written after the dispatcher returns. Failed starts and calls made outside a dispatched service
 * are covered too.
 */
#include <gtest/gtest.h>
#include <gmock/gmock.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/registry/registry.h"
#include "tests/platform_services/test_service_helpers.h"

namespace {

using testing::ElementsAre;

constexpr const char16_t* kName = u"J82TestService";

// Owns the manager handle, the service handle and, between StartRunning and WaitForServiceProcess,
// the process handle. A null m_process means there is no process left to wait for.
class ServiceDispatch : public testing::Test {
protected:
    void SetUp() override
    {
        // The key has to exist before OpenServiceW, which finds the service by its registry key.
        Install(u"j82-test-service service", SERVICE_DEMAND_START);
        m_manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
        ASSERT_NE(m_manager, nullptr);
        m_service = OpenServiceW(m_manager, kName, SERVICE_ALL_ACCESS);
        ASSERT_NE(m_service, nullptr);
    }
    void TearDown() override
    {
        // A service left running is stopped, so no process outlives the test.
        SERVICE_STATUS status{};
        // The stop must come before the wait: the program's ServiceMain sits on its stop event for
        // up to 60 seconds, longer than WaitForExit allows. Both steps need m_service open, so the
        // handles are closed last.
        if (State() == SERVICE_RUNNING) ControlService(m_service, SERVICE_CONTROL_STOP, &status);
        if (m_process != nullptr) j82test::WaitForExit(m_process);
        CloseServiceHandle(m_service);
        CloseServiceHandle(m_manager);
    }

    // May be called again for an existing service: RegCreateKeyExW then opens the key and the
    // three values are overwritten. ServiceStartFailure relies on this.
    static void Install(const std::u16string& image, DWORD startType)
    {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SYSTEM\\CurrentControlSet\\Services\\J82TestService", 0,
                                  nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        const DWORD type = SERVICE_WIN32_OWN_PROCESS;
        RegSetValueExW(key, u"Type", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&type), 4);
        RegSetValueExW(key, u"Start", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&startType), 4);
        // The size is in bytes and includes the terminating null, two bytes per UTF-16 unit: a
        // 24-character image is stored as 50 bytes.
        RegSetValueExW(key, u"ImagePath", 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>(image.c_str()),
                       static_cast<DWORD>((image.size() + 1) * 2));
        RegCloseKey(key);
    }

    SERVICE_STATUS_PROCESS Status()
    {
        SERVICE_STATUS_PROCESS status{};
        DWORD needed = 0;
        EXPECT_TRUE(QueryServiceStatusEx(m_service, SC_STATUS_PROCESS_INFO, reinterpret_cast<LPBYTE>(&status),
                                         sizeof status, &needed));
        return status;
    }
    DWORD State() { return Status().dwCurrentState; }

    // Starts the service and waits until it reports running; keeps a handle
    // on its process.
    void StartRunning(std::vector<LPCWSTR> arguments = {})
    {
        ASSERT_TRUE(StartServiceW(m_service, static_cast<DWORD>(arguments.size()), arguments.data()))
            << GetLastError();
        // Polls every 2 ms for at most 4000 rounds, about 8 seconds. It also ends early when the
        // service leaves START_PENDING for a state other than running, which the next check then
        // reports.
        for (int i = 0; i < 4000 && State() == SERVICE_START_PENDING; ++i) usleep(2000);  // real time
        ASSERT_EQ(State(), static_cast<DWORD>(SERVICE_RUNNING));
        // Opened while the service runs, because the exit code is read through this handle after
        // the process has ended.
        m_process = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_INFORMATION, FALSE, Status().dwProcessId);
        ASSERT_NE(m_process, nullptr);
    }

    // The process ends once the dispatcher returned; its exit code.
    DWORD WaitForServiceProcess()
    {
        const DWORD code = j82test::WaitForExit(m_process);
        // WaitForExit has closed the handle. Clearing the member keeps TearDown from waiting on it
        // again and lets StartRunning store a new one.
        m_process = nullptr;
        return code;
    }

    SC_HANDLE m_manager = nullptr;
    SC_HANDLE m_service = nullptr;
    HANDLE m_process = nullptr;
};

TEST_F(ServiceDispatch, StartedServiceRunsUntilItsHandlerStopsIt)
{
    // The service receives its own name as argv[0], followed by these two. The program joins them
    // with spaces, hence "main J82TestService one two words" in the log.
    StartRunning({u"one", u"two words"});
    SERVICE_STATUS status{};
    EXPECT_FALSE(StartServiceW(m_service, 0, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_SERVICE_ALREADY_RUNNING);

    ASSERT_TRUE(ControlService(m_service, SERVICE_CONTROL_INTERROGATE, &status));
    EXPECT_EQ(status.dwCurrentState, SERVICE_RUNNING);
    // Not accepted: the handler never sees it.
    EXPECT_FALSE(ControlService(m_service, SERVICE_CONTROL_PAUSE, &status));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_SERVICE_CONTROL);
    // The handler's own error comes back as the call's.
    EXPECT_FALSE(ControlService(m_service, 200, &status));
    // The program's handler returns this code for control 200, so the failure shows that the
    // handler's result travelled back from the other process.
    EXPECT_EQ(GetLastError(), ERROR_CALL_NOT_IMPLEMENTED);

    // The handler has run when the call returns: the state is its report,
    // or already the one ServiceMain gave after it.
    ASSERT_TRUE(ControlService(m_service, SERVICE_CONTROL_STOP, &status));
    EXPECT_NE(status.dwCurrentState, SERVICE_RUNNING);
    EXPECT_EQ(WaitForServiceProcess(), 0u);  // the dispatcher returned TRUE
    EXPECT_EQ(State(), static_cast<DWORD>(SERVICE_STOPPED));

    // The complete log in order. States are 2 start pending, 4 running, 3 stop pending and 1
    // stopped; controls are 4 interrogate, 200 and 1 stop. The refused pause leaves no line.
    // "elsewhere" and "on-dispatcher" show that ServiceMain has its own thread while the handler
    // runs on the dispatcher's. It is read before the second start, which appends more lines.
    EXPECT_THAT(j82test::TestProgramLog(),
                ElementsAre("main J82TestService one two words elsewhere", "report 2", "report 4",
                            "control 4 type 0 data null on-dispatcher context",
                            "control 200 type 0 data null on-dispatcher context",
                            "control 1 type 0 data null on-dispatcher context", "report 3", "report 1",
                            "dispatcher 1 0"));

    // Stopped, it starts again.
    StartRunning();
    ASSERT_TRUE(ControlService(m_service, SERVICE_CONTROL_STOP, &status));
    EXPECT_EQ(WaitForServiceProcess(), 0u);
}

TEST_F(ServiceDispatch, SystemControlsReachTheHandlerWithTheirData)
{
    StartRunning();
    // Starts at a value other than NO_ERROR, so the check below passes only if the call wrote the
    // handler's answer.
    DWORD answer = 99;
    ASSERT_TRUE(platform::SendServicePowerEvent(kName, PBT_APMSUSPEND, answer));
    EXPECT_EQ(answer, NO_ERROR);
    ASSERT_TRUE(platform::SendServiceSessionChange(kName, WTS_SESSION_LOCK, 3, answer));
    ASSERT_TRUE(platform::SendServiceShutdown(kName, answer));
    EXPECT_EQ(WaitForServiceProcess(), 0u);

    const auto log = j82test::TestProgramLog();
    // Entries 0 to 2 are the main line and the reports 2 and 4, so the first control is entry 3.
    // The assertion stops the test before it indexes past a short log.
    ASSERT_GE(log.size(), 6u);
    EXPECT_EQ(log[3], "control 13 type 4 data null on-dispatcher context");
    // Event type 7 is WTS_SESSION_LOCK. In "session 8 3", 8 is the cbSize of the notification, two
    // DWORDs, and 3 is the session id passed above.
    EXPECT_EQ(log[4], "control 14 type 7 data session 8 3 on-dispatcher context");
    EXPECT_EQ(log[5], "control 5 type 0 data null on-dispatcher context");

    // Nothing runs any more.
    EXPECT_FALSE(platform::SendServiceShutdown(kName, answer));
    // An installed service that is not running and a name with no key give different errors.
    EXPECT_EQ(GetLastError(), ERROR_SERVICE_NOT_ACTIVE);
    EXPECT_FALSE(platform::SendServiceShutdown(u"NoSuchService", answer));
    EXPECT_EQ(GetLastError(), ERROR_SERVICE_DOES_NOT_EXIST);
}

// One start that must fail: the image and start type to install, and the last error StartServiceW
// must leave.
struct FailedStart {
    const char16_t* image;
    DWORD startType;
    DWORD error;
};

class ServiceStartFailure : public ServiceDispatch, public testing::WithParamInterface<FailedStart> {};

TEST_P(ServiceStartFailure, LeavesTheServiceStopped)
{
    // SetUp has already installed a startable service and opened m_service. Rewriting the key
    // under that open handle means the start has to go by the values present when it is called.
    Install(GetParam().image, GetParam().startType);
    EXPECT_FALSE(StartServiceW(m_service, 0, nullptr));
    EXPECT_EQ(GetLastError(), GetParam().error);
    EXPECT_EQ(State(), static_cast<DWORD>(SERVICE_STOPPED));
}

INSTANTIATE_TEST_SUITE_P(
    Starts, ServiceStartFailure,
    testing::Values(FailedStart{u"j82-test-service service", SERVICE_DISABLED, ERROR_SERVICE_DISABLED},
                    // The program ends without reaching its dispatcher.
                    FailedStart{u"j82-test-service quit", SERVICE_DEMAND_START, ERROR_SERVICE_REQUEST_TIMEOUT},
                    FailedStart{u"j82-no-such-program", SERVICE_DEMAND_START, ERROR_FILE_NOT_FOUND}));

TEST(ServiceDispatcher, ProgramNotStartedAsServiceCannotConnect)
{
    // The program itself checks for ERROR_FAILED_SERVICE_CONTROLLER_CONNECT and turns it into exit
    // code 0; any other outcome of the dispatcher call gives 1.
    PROCESS_INFORMATION info = j82test::StartTestProgram(u"not-a-service");
    ASSERT_NE(info.hProcess, nullptr);
    EXPECT_EQ(j82test::WaitForExit(info.hProcess), 0u);
    // Nor can a handler be registered or a state reported outside a dispatched service.
    EXPECT_EQ(RegisterServiceCtrlHandlerExW(u"J82TestService", [](DWORD, DWORD, LPVOID, LPVOID) -> DWORD { return 0; },
                                            nullptr),
              nullptr);
    EXPECT_EQ(GetLastError(), ERROR_SERVICE_NOT_IN_EXE);
    SERVICE_STATUS status{SERVICE_WIN32_OWN_PROCESS, SERVICE_RUNNING, 0, 0, 0, 0, 0};
    // The registration above failed, so this handle value did not come from it and must be
    // refused.
    EXPECT_FALSE(SetServiceStatus(reinterpret_cast<SERVICE_STATUS_HANDLE>(0x5E7C), &status));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

}  // namespace
