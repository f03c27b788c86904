/*
 * Checks the message queue that belongs to each thread: posting to it, waiting on it together with
 * handles, filtering it and ending a message loop. Messages are posted to thread identifiers, not
 * windows, so they arrive with a null hwnd. A thread must own a queue before anything can be
 * posted to it, so the receiving threads call EnsureQueue first.
 */
#include <gtest/gtest.h>

#include <thread>

#include "platform/sync/sync.h"
#include "platform/windows.h"

namespace {

// Makes the calling thread's queue, as any look at it does on Windows.
void EnsureQueue()
{
    MSG msg;
    // PM_NOREMOVE leaves waiting messages in place, but a peek also marks them as seen, so the
    // tests call this before they post.
    PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);
}

TEST(MessageQueues, PostingToAThreadWithoutAQueueFails)
{
    DWORD id = 0;
    // The thread ends without touching a queue, so its identifier has none to post to.
    std::thread([&] { id = GetCurrentThreadId(); }).join();
    EXPECT_FALSE(PostThreadMessageW(id, WM_USER, 0, 0));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_THREAD_ID);
}

TEST(MessageQueues, PostedMessageWakesMsgWaitForMultipleObjects)
{
    EnsureQueue();
    const DWORD self = GetCurrentThreadId();
    HANDLE never = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::thread poster([self] {
        Sleep(30);
        PostThreadMessageW(self, WM_USER + 7, 11, 22);
    });
    // With one handle, index 0 stands for the event and index 1 for input in the queue. The event
    // is never set, so only the message can end the wait.
    EXPECT_EQ(MsgWaitForMultipleObjects(1, &never, FALSE, 5000, QS_ALLINPUT), WAIT_OBJECT_0 + 1);
    poster.join();
    MSG msg{};
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_USER + 7);
    EXPECT_EQ(msg.wParam, 11u);
    EXPECT_EQ(msg.lParam, 22);
    EXPECT_EQ(msg.hwnd, nullptr);
    CloseHandle(never);
}

TEST(MessageQueues, SignalledObjectComesBeforeInputAndSeenInputDoesNotWake)
{
    EnsureQueue();
    HANDLE event = CreateEventW(nullptr, TRUE, TRUE, nullptr);
    ASSERT_TRUE(PostThreadMessageW(GetCurrentThreadId(), WM_USER, 0, 0));
    // Both the event and the message are ready here; the handle's index wins. Once the event is
    // reset, the same call reports the message.
    EXPECT_EQ(MsgWaitForMultipleObjects(1, &event, FALSE, 0, QS_ALLINPUT), WAIT_OBJECT_0);
    ResetEvent(event);
    EXPECT_EQ(MsgWaitForMultipleObjects(1, &event, FALSE, 0, QS_ALLINPUT), WAIT_OBJECT_0 + 1);
    // Without posted messages in the mask the queue does not count.
    EXPECT_EQ(MsgWaitForMultipleObjects(1, &event, FALSE, 0, QS_KEY), WAIT_TIMEOUT);

    // Once the thread has looked at its queue, the message still there is
    // no longer new input, as on Windows.
    MSG msg;
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(MsgWaitForMultipleObjects(1, &event, FALSE, 10, QS_ALLINPUT), WAIT_TIMEOUT);
    EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 0, QS_ALLINPUT), WAIT_TIMEOUT);
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
    CloseHandle(event);
}

TEST(MessageQueues, FiltersAndRemovalKeepTheOrder)
{
    EnsureQueue();
    const DWORD self = GetCurrentThreadId();
    for (UINT m : {WM_USER + 1, WM_APP + 1, WM_USER + 2}) ASSERT_TRUE(PostThreadMessageW(self, m, 0, 0));
    MSG msg{};
    // The range picks the second of the three posted messages and leaves the other two in their
    // order.
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, WM_APP, WM_APP + 10, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_APP + 1);
    // A window handle of -1 selects messages without a window, which posted thread messages are.
    ASSERT_TRUE(PeekMessageW(&msg, reinterpret_cast<HWND>(static_cast<LONG_PTR>(-1)), 0, 0, PM_NOREMOVE));
    EXPECT_EQ(msg.message, WM_USER + 1);
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_USER + 1);
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_USER + 2);
    EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
}

TEST(MessageQueues, GetMessageEndsWithQuitAfterTheQueuedMessages)
{
    HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    DWORD loopThread = 0;
    std::vector<UINT> seen;
    WPARAM quitCode = 0;
    std::thread loop([&] {
        loopThread = GetCurrentThreadId();
        EnsureQueue();
        // Set only after the identifier is stored and the queue exists, so the main thread can
        // read loopThread and post without failing.
        SetEvent(ready);
        MSG msg{};
        BOOL got;
        // GetMessageW gives 0 for WM_QUIT and -1 for an error. Both end the loop, and the check
        // after it tells them apart.
        while ((got = GetMessageW(&msg, nullptr, 0, 0)) > 0) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
            seen.push_back(msg.message);
            // The quit request is held back until the posted messages are used up. WM_USER + 3 is
            // posted after it and is still seen before the loop ends.
            if (msg.message == WM_USER + 2) PostQuitMessage(3);
            if (msg.message == WM_USER + 2) PostThreadMessageW(GetCurrentThreadId(), WM_USER + 3, 0, 0);
        }
        EXPECT_EQ(got, 0);
        quitCode = msg.wParam;
    });
    ASSERT_EQ(WaitForSingleObject(ready, 5000), WAIT_OBJECT_0);
    PostThreadMessageW(loopThread, WM_USER + 1, 0, 0);
    Sleep(20);
    PostThreadMessageW(loopThread, WM_USER + 2, 0, 0);
    loop.join();
    EXPECT_EQ(seen, (std::vector<UINT>{WM_USER + 1, WM_USER + 2, WM_USER + 3}));
    EXPECT_EQ(quitCode, 3u);
    CloseHandle(ready);
}

}  // namespace
