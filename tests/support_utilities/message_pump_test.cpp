/*
 * Checks WaitWithMessagePump, which waits for a handle while it dispatches the messages of the
 * calling thread. The fixture gives each test an empty queue and an unsignalled event. Messages
 * are posted to the test's own thread, by itself or by a helper thread, and the result, the queue
 * and the time spent show what the wait did.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/sync/sync.h"
#include "platform/windows/foreign_event_pump.h"
#include "support/utilities/utilities.h"
#include "tests/common/scoped_time_scale.h"

namespace {

class MessagePump : public testing::Test {
protected:
    void SetUp() override
    {
        // Removes what earlier tests left. Peeking also makes sure the thread has a message queue,
        // without which posting to it would fail.
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        }
        // A manual-reset event: it stays signalled after a wait until ResetEvent is called.
        m_event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    }
    void TearDown() override { CloseHandle(m_event); }

    static void Post(int count)
    {
        for (int i = 0; i < count; ++i) ASSERT_TRUE(PostThreadMessageW(GetCurrentThreadId(), WM_USER + i, 0, 0));
    }
    static bool QueueIsEmpty()
    {
        MSG msg;
        return !PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);
    }

    HANDLE m_event = nullptr;
};

TEST_F(MessagePump, ZeroWaitDispatchesWhatIsQueuedThenTimesOut)
{
    EXPECT_EQ(WaitWithMessagePump(m_event, 0), WAIT_TIMEOUT);
    Post(5);
    // Even with no time to wait, all five queued messages must be dispatched before the timeout is
    // returned.
    EXPECT_EQ(WaitWithMessagePump(m_event, 0), WAIT_TIMEOUT);
    EXPECT_TRUE(QueueIsEmpty());
}

TEST_F(MessagePump, SignalledHandleAnswersBeforeQueuedInput)
{
    Post(3);
    SetEvent(m_event);
    EXPECT_EQ(WaitWithMessagePump(m_event, 5000), WAIT_OBJECT_0);
    // The handle is checked first, so the queued messages are still there for the caller.
    EXPECT_FALSE(QueueIsEmpty());
}

TEST_F(MessagePump, MessagesArrivingDuringTheWaitAreDispatchedUntilTheHandleIsSignalled)
{
    // Taken here because inside the lambda it would give the poster's own id.
    const DWORD self = GetCurrentThreadId();
    HANDLE event = m_event;
    std::thread poster([self, event] {
        for (int i = 0; i < 20; ++i) {
            PostThreadMessageW(self, WM_USER + i, 0, 0);
            Sleep(2);
        }
        SetEvent(event);
    });
    EXPECT_EQ(WaitWithMessagePump(m_event, 10000), WAIT_OBJECT_0);
    poster.join();
    // What came before the signal was taken from the queue.
    MSG msg;
    int left = 0;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) ++left;
    // Messages posted just before the signal may remain, so the test asks for no exact number,
    // just that some were taken during the wait.
    EXPECT_LT(left, 20);
}

TEST_F(MessagePump, TimeLeftShrinksAsInputArrives)
{
    j82test::ScopedTimeScale fast(0.01);
    const DWORD self = GetCurrentThreadId();
    std::atomic<bool> stop{false};
    std::thread poster([self, &stop] {
        // 200 messages 100 ms apart span 20,000 ms. A wait that began its 1000 ms again at each
        // message would last that long, well past the 5000 ms limit below.
        for (int i = 0; i < 200 && !stop; ++i) {  // a bounded stream, should the wait never end
            PostThreadMessageW(self, WM_USER, 0, 0);
            Sleep(100);
        }
    });
    const ULONGLONG start = GetTickCount64();
    EXPECT_EQ(WaitWithMessagePump(m_event, 1000), WAIT_TIMEOUT);
    const ULONGLONG spent = GetTickCount64() - start;
    stop = true;
    poster.join();
    EXPECT_GE(spent, 1000u);
    EXPECT_LT(spent, 5000u);  // not 1000 ms again after every message
}

}  // namespace

namespace {

void CountPump(void* context) { ++*static_cast<int*>(context); }

TEST_F(MessagePump, AThreadsForeignEventPumpRunsAllTheWaitLong)
{
    int pumped = 0;
    // The pump belongs to this thread and counts into a local variable, so it has to be removed
    // before the test returns.
    platform::windows::SetThreadForeignEventPump(&CountPump, &pumped);
    std::thread setter([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        SetEvent(m_event);
    });
    EXPECT_EQ(WaitWithMessagePump(m_event, INFINITE), WAIT_OBJECT_0);
    setter.join();
    // 200 ms at one call per 20 ms makes about ten; asking for four leaves room for a slow
    // machine.
    EXPECT_GE(pumped, 4);  // every 20 ms or so while nothing else came
    // A bounded wait still ends on time.
    ResetEvent(m_event);
    // Without the reset, the event would still be signalled and the wait would end at once.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(WaitWithMessagePump(m_event, 100), static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2000));
    platform::windows::SetThreadForeignEventPump(nullptr, nullptr);
    const int before = pumped;
    // With the pump removed, a further wait must leave the count as it was.
    EXPECT_EQ(WaitWithMessagePump(m_event, 30), static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_EQ(pumped, before);
}

}  // namespace
