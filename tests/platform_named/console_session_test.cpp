// The console session and the sessions of processes, shared by the
// processes of a system root.
#include <gtest/gtest.h>

#include "platform/services/services.h"
#include "platform/sync/sync.h"
#include "platform/windows.h"
#include "tests/common/named_processes/named_processes.h"

namespace {

TEST(ConsoleSession, SessionOneUntilATestSaysOtherwise)
{
    EXPECT_EQ(WTSGetActiveConsoleSessionId(), 1u);
    DWORD session = 0;
    ASSERT_TRUE(ProcessIdToSessionId(GetCurrentProcessId(), &session));
    EXPECT_EQ(session, 1u);
    EXPECT_FALSE(ProcessIdToSessionId(GetCurrentProcessId(), nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    // A session cannot be set for process id 0.
    EXPECT_FALSE(platform::SetProcessSession(0, 2));
}

TEST(ConsoleSession, AnotherProcessSeesTheSessionsATestSet)
{
    ASSERT_TRUE(platform::SetActiveConsoleSession(3));
    // The helper expects session 3 and then sets the console session to 4294967295, the value for
    // no session. The check after it ends shows that the change reaches this process.
    j82test::NamedHelper detach("expect-console 3 console 4294967295");
    ASSERT_TRUE(detach.Started());
    EXPECT_EQ(detach.Finish(), 0u);
    EXPECT_EQ(WTSGetActiveConsoleSessionId(), platform::kNoConsoleSession);

    // Unsignalled and manual-reset: it holds the child back until its session has been set, so the
    // child cannot check too early.
    HANDLE go = CreateEventW(nullptr, TRUE, FALSE, u"J82Go");
    ASSERT_NE(go, nullptr);
    // The child opens the event with SYNCHRONIZE access, waits up to 60 seconds and then expects
    // session 0 for itself.
    j82test::NamedHelper child("open-event J82Go 0x100000 error 0 wait J82Go 60000 signalled expect-own-session 0");
    ASSERT_TRUE(child.Started());
    ASSERT_TRUE(platform::SetProcessSession(child.Id(), 0));
    // Starts at neither expected value, so the 0 must come from the call.
    DWORD session = 7;
    ASSERT_TRUE(ProcessIdToSessionId(child.Id(), &session));
    EXPECT_EQ(session, 0u);
    ASSERT_TRUE(ProcessIdToSessionId(GetCurrentProcessId(), &session));
    EXPECT_EQ(session, 1u);
    ASSERT_TRUE(SetEvent(go));
    EXPECT_EQ(child.Finish(), 0u);
    // A process that has ended has no session.
    EXPECT_FALSE(ProcessIdToSessionId(child.Id(), &session));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    CloseHandle(go);
}

}  // namespace
