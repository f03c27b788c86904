/*
 * Checks that events and waits follow the Windows rules: which wait takes an auto-reset event,
 * which index a multiple wait reports, how timeouts run and which errors bad arguments give. Each
 * test makes its events through a local Events object, which closes them when the test's scope
 * ends. Threads that use those events are joined before that. A zero timeout polls the state
 * without blocking.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "platform/sync/sync.h"
#include "platform/windows.h"
#include "tests/common/scoped_time_scale.h"

namespace {

// Handles closed at the end of a test.
class Events {
public:
    ~Events()
    {
        for (HANDLE h : m_handles) CloseHandle(h);
    }
    HANDLE Make(bool manual, bool signalled)
    {
        HANDLE h = CreateEventW(nullptr, manual ? TRUE : FALSE, signalled ? TRUE : FALSE, nullptr);
        EXPECT_NE(h, nullptr);
        m_handles.push_back(h);
        return h;
    }

private:
    std::vector<HANDLE> m_handles;
};

// A true answer for an auto-reset event also takes its signal, so a second call gives false. A
// manual-reset event keeps its state.
bool IsSet(HANDLE event) { return WaitForSingleObject(event, 0) == WAIT_OBJECT_0; }

TEST(Events, AutoResetIsTakenByTheWaitItSatisfiesEvenWithZeroTimeout)
{
    Events ev;
    HANDLE autoReset = ev.Make(false, true);
    EXPECT_EQ(WaitForSingleObject(autoReset, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(autoReset, 0), WAIT_TIMEOUT);

    HANDLE manual = ev.Make(true, false);
    ASSERT_TRUE(SetEvent(manual));
    EXPECT_TRUE(IsSet(manual));
    EXPECT_TRUE(IsSet(manual));
    ASSERT_TRUE(ResetEvent(manual));
    EXPECT_FALSE(IsSet(manual));
}

TEST(Waits, WaitForAnyTakesOnlyTheLowestSignalledObject)
{
    Events ev;
    HANDLE h[3] = {ev.Make(false, false), ev.Make(false, true), ev.Make(false, true)};
    // Events 1 and 2 are both set. The first call reports and takes index 1, which leaves 2 for
    // the second call and nothing for the third.
    EXPECT_EQ(WaitForMultipleObjects(3, h, FALSE, 0), WAIT_OBJECT_0 + 1);
    EXPECT_EQ(WaitForMultipleObjects(3, h, FALSE, 0), WAIT_OBJECT_0 + 2);
    EXPECT_EQ(WaitForMultipleObjects(3, h, FALSE, 0), WAIT_TIMEOUT);
}

TEST(Waits, WaitForAllTakesNothingUntilEveryObjectIsSignalled)
{
    Events ev;
    HANDLE h[3] = {ev.Make(false, true), ev.Make(true, true), ev.Make(false, false)};
    // Event 2 is still unset, so this wait must time out without consuming event 0; the check
    // below would give false if it had.
    EXPECT_EQ(WaitForMultipleObjects(3, h, TRUE, 0), WAIT_TIMEOUT);
    EXPECT_TRUE(IsSet(h[0]));  // (this test takes it)
    SetEvent(h[0]);

    std::thread setter([&] {
        Sleep(20);
        SetEvent(h[2]);
    });
    EXPECT_EQ(WaitForMultipleObjects(3, h, TRUE, 5000), WAIT_OBJECT_0);
    setter.join();
    EXPECT_FALSE(IsSet(h[0]));
    EXPECT_TRUE(IsSet(h[1]));  // manual reset stays
    EXPECT_FALSE(IsSet(h[2]));
}

TEST(Waits, OneSetOfAnAutoResetEventReleasesOneWaiter)
{
    Events ev;
    HANDLE event = ev.Make(false, false);
    std::atomic<int> released{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 3; ++i) {
        waiters.emplace_back([&] {
            if (WaitForSingleObject(event, 3000) == WAIT_OBJECT_0) ++released;
        });
    }
    // Lets all three threads block before the first set. An auto-reset event holds one signal at
    // most, so the pause inside the loop keeps two sets from merging into one release.
    Sleep(50);
    for (int expected = 1; expected <= 3; ++expected) {
        SetEvent(event);
        Sleep(100);
        EXPECT_EQ(released.load(), expected);
    }
    for (auto& t : waiters) t.join();
}

TEST(Waits, TimeoutRunsOnTheScaledClock)
{
    // At scale 0.01 the 5000 ms timeout lasts about 50 ms of real time. GetTickCount64 follows the
    // scaled clock, steady_clock the real one.
    j82test::ScopedTimeScale fast(0.01);
    Events ev;
    HANDLE h[2] = {ev.Make(true, false), ev.Make(false, false)};
    const auto start = std::chrono::steady_clock::now();
    const ULONGLONG ticks = GetTickCount64();
    EXPECT_EQ(WaitForMultipleObjects(2, h, FALSE, 5000), WAIT_TIMEOUT);
    const auto real = std::chrono::steady_clock::now() - start;
    EXPECT_GE(GetTickCount64() - ticks, 4900u);
    EXPECT_LT(real, std::chrono::seconds(2));
}

TEST(Waits, BadArgumentsFailWithTheWindowsErrors)
{
    Events ev;
    HANDLE event = ev.Make(true, true);
    HANDLE closed = CreateEventW(nullptr, TRUE, TRUE, nullptr);
    ASSERT_TRUE(CloseHandle(closed));
    EXPECT_FALSE(CloseHandle(closed));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);

    struct Case {
        std::vector<HANDLE> handles;
        BOOL waitAll;
        DWORD error;
    };
    const Case cases[] = {
        {{closed}, FALSE, ERROR_INVALID_HANDLE},
        {{event, nullptr}, FALSE, ERROR_INVALID_HANDLE},
        {{event, event}, TRUE, ERROR_INVALID_PARAMETER},
        {{}, FALSE, ERROR_INVALID_PARAMETER},
        {std::vector<HANDLE>(MAXIMUM_WAIT_OBJECTS + 1, event), FALSE, ERROR_INVALID_PARAMETER},
    };
    for (const Case& c : cases) {
        // Clears the code left by the previous case, which could otherwise satisfy the check of
        // this one.
        SetLastError(0);
        EXPECT_EQ(WaitForMultipleObjects(static_cast<DWORD>(c.handles.size()), c.handles.data(), c.waitAll, 0),
                  WAIT_FAILED);
        EXPECT_EQ(GetLastError(), c.error) << c.handles.size() << " handles";
    }
    // The same object twice is fine when any one will do.
    HANDLE twice[2] = {event, event};
    EXPECT_EQ(WaitForMultipleObjects(2, twice, FALSE, 0), WAIT_OBJECT_0);
}

}  // namespace
