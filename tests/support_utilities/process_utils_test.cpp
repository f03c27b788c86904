/*
 * Checks KillTheProcess and SetThePrivilege through their effects and their lines in the installer
 * log. Each kill case starts a real child process, arranges one condition such as an injected
 * failure or a missing elevation, and compares the log and the child's fate with what it expects.
 * The log has to be enabled before each test, and failures and elevation are global, so the
 * fixture puts them back afterwards.
 */
#include <gtest/gtest.h>

#include <functional>

#include "platform/files/files.h"
#include "platform/services/services.h"
#include "platform/sync/sync.h"
#include "support/utilities/utilities.h"
#include "tests/support_utilities/installer_log.h"

namespace {

class ProcessUtilities : public testing::Test {
protected:
    void SetUp() override { j82test::EnableInstallerLog(); }
    void TearDown() override
    {
        platform::ClearInjectedFailures();
        platform::SetElevationOverride(std::nullopt);
    }

    static PROCESS_INFORMATION StartSleeper()
    {
        // Runs until it is killed, so a child that has ended was terminated by a test. No service
        // key is installed for its name.
        std::u16string line = u"j82-fake-service Unregistered stuck";
        STARTUPINFOW startup{};
        PROCESS_INFORMATION info{};
        EXPECT_TRUE(
            CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info));
        return info;
    }
};

// One situation: arrange sets it up, expectedLog holds the complete log in order, and killed says
// whether the child must be gone.
struct KillCase {
    const char* label;
    std::function<void()> arrange;
    std::vector<std::string> expectedLog;
    bool killed;
};

void PrintTo(const KillCase& c, std::ostream* os) { *os << c.label; }

// Joins the shared fixture to a parameter, so the cases keep its SetUp, TearDown and StartSleeper.
class KillTheProcessCases : public ProcessUtilities, public testing::WithParamInterface<KillCase> {};

TEST_P(KillTheProcessCases, TerminatesAndLogsEveryFailure)
{
    const KillCase& c = GetParam();
    PROCESS_INFORMATION child = StartSleeper();
    ASSERT_NE(child.hProcess, nullptr);
    // Comes after the child has started, so that an injected failure hits KillTheProcess and not
    // the setup.
    c.arrange();
    KillTheProcess(child.dwProcessId);
    // A failure that wasn't used up would otherwise strike the clean-up calls below.
    platform::ClearInjectedFailures();

    EXPECT_EQ(j82test::InstallerLogMessages(), c.expectedLog);
    // A killed child gets up to 10 seconds to end; a spared one must still be running after 100
    // ms.
    EXPECT_EQ(WaitForSingleObject(child.hProcess, c.killed ? 10000 : 100), c.killed ? WAIT_OBJECT_0 : WAIT_TIMEOUT);
    if (c.killed) {
        DWORD code = 0;
        GetExitCodeProcess(child.hProcess, &code);
        // KillTheProcess ends its target with exit code -1, which tells its kill from the
        // clean-up's 0.
        EXPECT_EQ(code, 0xFFFFFFFFu);
    }
    // The thread impersonates no longer and the process keeps its privileges.
    HANDLE token = nullptr;
    // Opening the token has to fail with ERROR_NO_TOKEN: a thread has a token of its own just
    // while it impersonates.
    EXPECT_FALSE(OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, FALSE, &token));
    EXPECT_EQ(GetLastError(), ERROR_NO_TOKEN);
    // Compared with true so that a privilege that is absent, not merely disabled, passes too.
    EXPECT_NE(platform::PrivilegeEnabled(nullptr, SE_DEBUG_NAME), std::optional<bool>(true));

    // For the cases where the child was spared; the wait then makes sure it is gone before the
    // handles are closed.
    TerminateProcess(child.hProcess, 0);
    WaitForSingleObject(child.hProcess, INFINITE);
    CloseHandle(child.hThread);
    CloseHandle(child.hProcess);
}

using platform::FailurePoint;
using platform::InjectFailure;

// Trouble in getting the debug privilege is logged but doesn't stop the kill; just a failed
// OpenProcess or TerminateProcess spares the child. Codes are logged in hex:
// ERROR_NOT_ALL_ASSIGNED, 1300, shows as 0x00000514. NoTokenEvenWhenImpersonating injects two
// failures because a first ERROR_NO_TOKEN leads to impersonation and a second attempt, and that
// attempt has to fail as well.
INSTANTIATE_TEST_SUITE_P(
    Cases, KillTheProcessCases,
    testing::Values(KillCase{"AsAdministrator",
                             [] { platform::SetElevationOverride(true); },
                             {"KillTheProcess Terminate Process successful."},
                             true},
                    KillCase{"WithoutTheDebugPrivilege",
                             [] { platform::SetElevationOverride(false); },
                             {"SetThePrivilege: AdjustTokenPrivilegeValue failed because 0x00000514",
                              "KillTheProcess Set debug privilege failed with 0x00000514",
                              "KillTheProcess Terminate Process successful."},
                             true},
                    KillCase{"ThreadTokenDenied",
                             [] { InjectFailure(FailurePoint::OpenThreadToken, ERROR_ACCESS_DENIED, 1); },
                             {"KillTheProcess Open thread token failed with 0x00000005",
                              "KillTheProcess Terminate Process successful."},
                             true},
                    KillCase{"ImpersonationFails",
                             [] { InjectFailure(FailurePoint::ImpersonateSelf, ERROR_CANNOT_IMPERSONATE, 1); },
                             {"KillTheProcess Impersonation failed with 0x00000558",
                              "KillTheProcess Terminate Process successful."},
                             true},
                    KillCase{"NoTokenEvenWhenImpersonating",
                             [] { InjectFailure(FailurePoint::OpenThreadToken, ERROR_NO_TOKEN, 2); },
                             {"KillTheProcess Impersonation succeeded but open thread token still failed 0x000003F0",
                              "KillTheProcess Terminate Process successful."},
                             true},
                    KillCase{"PrivilegeLookupFails",
                             [] { InjectFailure(FailurePoint::LookupPrivilegeValue, ERROR_NO_SUCH_PRIVILEGE, 1); },
                             {"SetThePrivilege: LookupPrivilegeValue failed because 0x00000521",
                              "KillTheProcess Set debug privilege failed with 0x00000521",
                              "KillTheProcess Terminate Process successful."},
                             true},
                    KillCase{"OpenProcessFails",
                             [] { InjectFailure(FailurePoint::OpenProcess, ERROR_ACCESS_DENIED, 1); },
                             {"KillTheProcess Open Process failed with 0x00000005"},
                             false},
                    KillCase{"TerminateFails",
                             [] { InjectFailure(FailurePoint::TerminateProcess, ERROR_ACCESS_DENIED, 1); },
                             {"KillTheProcess Terminate Process failed with 0x00000005"},
                             false}),
    [](const testing::TestParamInfo<KillCase>& info) { return std::string(info.param.label); });

// 0x57 is 87, ERROR_INVALID_PARAMETER, the code Windows gives for a process id it doesn't know.
TEST_F(ProcessUtilities, ProcessesTheStandInDidNotStartAreOutOfReach)
{
    KillTheProcess(1);
    EXPECT_EQ(j82test::InstallerLogMessages(),
              std::vector<std::string>{"KillTheProcess Open Process failed with 0x00000057"});
}

TEST_F(ProcessUtilities, SetThePrivilegeEnablesAndDisables)
{
    // Without elevation the debug privilege can't be enabled, as the WithoutTheDebugPrivilege case
    // shows.
    platform::SetElevationOverride(true);
    HANDLE token = nullptr;
    ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token));
    LUID debug{};
    ASSERT_TRUE(LookupPrivilegeValueW(nullptr, SE_DEBUG_NAME, &debug));
    EXPECT_TRUE(SetThePrivilege(token, true, debug));
    EXPECT_EQ(platform::PrivilegeEnabled(token, SE_DEBUG_NAME), std::optional<bool>(true));
    EXPECT_TRUE(SetThePrivilege(token, false, debug));
    EXPECT_EQ(platform::PrivilegeEnabled(token, SE_DEBUG_NAME), std::optional<bool>(false));
    CloseHandle(token);

    // This token lacks TOKEN_ADJUST_PRIVILEGES, so the change is refused with ERROR_ACCESS_DENIED,
    // 5.
    ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token));  // may not adjust
    EXPECT_FALSE(SetThePrivilege(token, true, debug));
    // The whole log is this one line, so the two successful calls above wrote nothing.
    EXPECT_EQ(j82test::InstallerLogMessages(),
              std::vector<std::string>{"SetThePrivilege: AdjustTokenPrivilegeValue failed because 0x00000005"});
    CloseHandle(token);
    EXPECT_TRUE(j82test::InstallerLogMessages().size() == 1);
}

}  // namespace
