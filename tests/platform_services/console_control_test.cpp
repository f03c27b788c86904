#include <gtest/gtest.h>
#include <signal.h>

#include "tests/platform_services/test_service_helpers.h"

namespace {

// The handler runs on a thread of its own; Ctrl-C it answers, so the
// process goes on; termination it refuses, so the process ends as the
// signal ends it.
TEST(ConsoleControl, HandlerDecidesWhetherTheProcessEnds)
{
    PROCESS_INFORMATION info = j82test::StartTestProgram(u"console J82ConsoleReady");
    ASSERT_NE(info.hProcess, nullptr);
    ASSERT_TRUE(j82test::WaitForNamedEvent(u"J82ConsoleReady"));

    ASSERT_EQ(kill(static_cast<pid_t>(info.dwProcessId), SIGINT), 0);
    ASSERT_TRUE(j82test::WaitForNamedEvent(u"J82ConsoleEvent0"));
    EXPECT_EQ(WaitForSingleObject(info.hProcess, 0), static_cast<DWORD>(WAIT_TIMEOUT));

    ASSERT_EQ(kill(static_cast<pid_t>(info.dwProcessId), SIGTERM), 0);
    EXPECT_EQ(j82test::WaitForExit(info.hProcess), 128u + SIGTERM);
    EXPECT_EQ(j82test::TestProgramLog(), (std::vector<std::string>{"console 0 own-thread", "console 6 own-thread"}));
}

BOOL WINAPI Answering(DWORD) { return TRUE; }

TEST(ConsoleControl, RemovingAHandlerThatIsNotInstalledFails)
{
    EXPECT_FALSE(SetConsoleCtrlHandler(Answering, FALSE));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    ASSERT_TRUE(SetConsoleCtrlHandler(Answering, TRUE));
    EXPECT_TRUE(SetConsoleCtrlHandler(Answering, FALSE));
    EXPECT_FALSE(SetConsoleCtrlHandler(Answering, FALSE));
}

}  // namespace
