/*
 * Checks threads made with CreateThread: their identifiers, exit codes, signalled state and the
 * life of their handles. An event in a Gate holds a thread in its routine until the test sets it,
 * so the running state can be examined without a race.
 */
#include <gtest/gtest.h>

#include <atomic>

#include "platform/sync/sync.h"
#include "platform/windows.h"

namespace {

// The event is manual reset, so it stays set even if the thread reaches its wait after the
// release.
struct Gate {
    HANDLE release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::atomic<DWORD> seenThreadId{0};
    ~Gate() { CloseHandle(release); }
};

DWORD WINAPI WaitForGateThenReturn(LPVOID parameter)
{
    auto* gate = static_cast<Gate*>(parameter);
    // Stored before the wait, so the value is in place once the thread has ended.
    gate->seenThreadId = GetCurrentThreadId();
    WaitForSingleObject(gate->release, INFINITE);
    return 42;
}

TEST(Threads, HandleIsSignalledWithTheExitCodeWhenTheRoutineReturns)
{
    Gate gate;
    DWORD id = 0;
    HANDLE thread = CreateThread(nullptr, 0, WaitForGateThenReturn, &gate, 0, &id);
    ASSERT_NE(thread, nullptr);
    EXPECT_NE(id, 0u);
    EXPECT_EQ(GetThreadId(thread), id);

    DWORD code = 0;
    ASSERT_TRUE(GetExitCodeThread(thread, &code));
    // STILL_ACTIVE is what a thread without an exit code reports; 42 replaces it after the return.
    EXPECT_EQ(code, STILL_ACTIVE);
    EXPECT_EQ(WaitForSingleObject(thread, 20), WAIT_TIMEOUT);

    SetEvent(gate.release);
    EXPECT_EQ(WaitForSingleObject(thread, 5000), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_OBJECT_0);  // stays signalled
    ASSERT_TRUE(GetExitCodeThread(thread, &code));
    EXPECT_EQ(code, 42u);
    EXPECT_EQ(gate.seenThreadId.load(), id);
    EXPECT_TRUE(CloseHandle(thread));
    EXPECT_FALSE(GetExitCodeThread(thread, &code));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST(Threads, ClosingTheHandleOfARunningThreadLeavesItRunning)
{
    static Gate gate;  // outlives the abandoned thread
    static std::atomic<bool> finished{false};
    HANDLE thread = CreateThread(
        nullptr, 0,
        [](LPVOID) -> DWORD {
            WaitForSingleObject(gate.release, INFINITE);
            finished = true;
            return 0;
        },
        nullptr, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    EXPECT_TRUE(CloseHandle(thread));
    SetEvent(gate.release);
    // With the handle closed there is nothing to wait on, so the flag is polled, up to 500 times
    // 10 ms.
    for (int i = 0; i < 500 && !finished; ++i) Sleep(10);
    EXPECT_TRUE(finished.load());
}

TEST(Threads, SuspendedCreationIsRefused)
{
    // The null parameter is never dereferenced, because the refused call does not run the routine.
    EXPECT_EQ(CreateThread(nullptr, 0, WaitForGateThenReturn, nullptr, CREATE_SUSPENDED, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
}

}  // namespace
