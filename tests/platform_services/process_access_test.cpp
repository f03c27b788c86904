#include <gtest/gtest.h>

#include <string>

#include "tests/platform_services/test_service_helpers.h"

namespace {

// A process of the system root that did not start the other one opens it
// with SYNCHRONIZE, sees it live by a zero wait and sees its end.
TEST(ProcessAccess, SiblingOfTheSystemRootIsWaitable)
{
    PROCESS_INFORMATION target = j82test::StartTestProgram(u"wait");
    ASSERT_NE(target.hProcess, nullptr);
    PROCESS_INFORMATION watcher =
        j82test::StartTestProgram(u"watch " + platform::Widen(std::to_string(target.dwProcessId)) + u" J82Watching");
    ASSERT_NE(watcher.hProcess, nullptr);
    ASSERT_TRUE(j82test::WaitForNamedEvent(u"J82Watching"));
    EXPECT_EQ(WaitForSingleObject(watcher.hProcess, 0), static_cast<DWORD>(WAIT_TIMEOUT));

    ASSERT_TRUE(TerminateProcess(target.hProcess, 0));
    EXPECT_EQ(j82test::WaitForExit(target.hProcess), 0u);
    EXPECT_EQ(j82test::WaitForExit(watcher.hProcess), 0u);  // its wait ended with the target
}

TEST(ProcessAccess, EndedOrUnknownProcessCannotBeOpened)
{
    PROCESS_INFORMATION ended = j82test::StartTestProgram(u"quit");
    ASSERT_NE(ended.hProcess, nullptr);
    j82test::WaitForExit(ended.hProcess);
    for (const DWORD pid : {ended.dwProcessId, 0x7FFFFFF0u, 1u}) {
        PROCESS_INFORMATION watcher =
            j82test::StartTestProgram(u"watch " + platform::Widen(std::to_string(pid)) + u" J82Unused");
        ASSERT_NE(watcher.hProcess, nullptr);
        EXPECT_EQ(j82test::WaitForExit(watcher.hProcess), ERROR_INVALID_PARAMETER) << pid;
    }
}

}  // namespace
