/*
 * Implements the Windows message calls on top of the per-thread queues. Posting and peeking work
 * on a queue under the wait lock, while GetMessageW alternates between peeking and waiting.
 * MsgWaitForMultipleObjects resolves its handles and waits for them together with the queue, which
 * QueueInput presents as one more waitable object. DispatchMessageW acts on a single private
 * message, through a handler that is registered at run time.
 */
#include "platform/sync/messages.h"

#include <atomic>

#include "platform/base/clock.h"
#include "platform/base/failure_injection.h"
#include "platform/base/last_error.h"
#include "platform/base/mutex.h"
#include "platform/base/win_errors.h"
#include "platform/sync/message_queue.h"
#include "platform/sync/private_messages.h"
#include "platform/sync/wait_core.h"
#include "platform/sync/waits.h"

namespace platform::sync {

namespace {

// The queue as one more condition of a wait: new input of the kinds in the
// wake mask. Only posted messages exist here.
class QueueInput : public WaitableObject {
public:
    // Only the two posted-message bits count: with a mask of QS_KEY alone the queue never signals
    // and offers no reader.
    QueueInput(std::shared_ptr<MessageQueue> queue, DWORD wakeMask)
        : m_queue(std::move(queue)), m_watched((wakeMask & (QS_POSTMESSAGE | QS_ALLPOSTMESSAGE)) != 0)
    {
    }
    bool IsSignalled() const override { return m_watched && m_queue->IsSignalled(); }
    // The waiter goes on the queue itself, because Post notifies the queue's own waiters and knows
    // nothing of this wrapper.
    void Subscribe(Waiter* waiter) override { m_queue->Subscribe(waiter); }
    void Unsubscribe(Waiter* waiter) override { m_queue->Unsubscribe(waiter); }
    std::shared_ptr<CompletionReader> PendingCompletionReader() const override
    {
        return m_watched ? m_queue->PendingCompletionReader() : nullptr;
    }

private:
    std::shared_ptr<MessageQueue> m_queue;
    bool m_watched;
};

// Holds the wait lock only for the lookup, as the wait that follows takes it itself; the returned
// reference keeps the queue alive.
std::shared_ptr<MessageQueue> LockedCurrentQueue()
{
    platform::MutexLock lock(WaitLock());
    return CurrentThreadQueue();
}

// Atomic, so it can be set while other threads dispatch. While it is null, apartment call messages
// are dropped.
std::atomic<PrivateMessageHandler> g_apartmentCallHandler{nullptr};

}  // namespace

void SetApartmentCallHandler(PrivateMessageHandler handler) { g_apartmentCallHandler.store(handler); }

void EnsureCurrentThreadQueue() { LockedCurrentQueue(); }

}  // namespace platform::sync

using namespace platform::sync;

BOOL PostThreadMessageW(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Zeroed, so hwnd stays null and a peek restricted to thread messages (window -1) finds it.
    MSG msg{};
    msg.message = message;
    msg.wParam = wParam;
    msg.lParam = lParam;
    msg.time = GetTickCount();
    platform::MutexLock lock(WaitLock());
    auto queue = QueueOfThread(threadId);
    // Posting never makes a queue: the target thread must have made its own first, for instance
    // through EnsureCurrentThreadQueue.
    if (!queue) {
        SetLastError(ERROR_INVALID_THREAD_ID);
        return FALSE;
    }
    if (!queue->Post(msg)) {
        SetLastError(ERROR_NOT_ENOUGH_QUOTA);
        return FALSE;
    }
    return TRUE;
}

void PostQuitMessage(int exitCode)
{
    platform::MutexLock lock(WaitLock());
    CurrentThreadQueue()->PostQuit(exitCode);
}

BOOL PeekMessageW(LPMSG msg, HWND window, UINT filterMin, UINT filterMax, UINT removeMessage)
{
    if (msg == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    platform::MutexLock lock(WaitLock());
    // Only the PM_REMOVE bit is looked at. The first peek of a thread also makes its queue, so
    // others can post to it from then on.
    return CurrentThreadQueue()->Peek(window, filterMin, filterMax, (removeMessage & PM_REMOVE) != 0, *msg) ? TRUE
                                                                                                            : FALSE;
}

BOOL GetMessageW(LPMSG msg, HWND window, UINT filterMin, UINT filterMax)
{
    if (msg == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    // QS_ALLINPUT includes QS_POSTMESSAGE, so the queue is watched. One wrapper serves every round
    // of the loop.
    auto input = std::make_shared<QueueInput>(LockedCurrentQueue(), QS_ALLINPUT);
    for (;;) {
        // Peeking comes first because messages may already be queued whose new-input mark an
        // earlier peek cleared; waiting first could sleep on them. A message posted between the
        // peek and the wait sets the mark again, so the wait ends. One that the filter rejects
        // only costs another round.
        if (PeekMessageW(msg, window, filterMin, filterMax, PM_REMOVE)) return msg->message == WM_QUIT ? 0 : 1;
        WaitForObjects({}, false, INFINITE, input);
    }
}

BOOL TranslateMessage(const MSG*) { return FALSE; }

LRESULT DispatchMessageW(const MSG* msg)
{
    if (msg == nullptr || msg->message != kApartmentCallMessage) return 0;
    // Loaded once, so the handler tested is the handler called. No lock is held here, which leaves
    // the handler free to post or wait.
    if (PrivateMessageHandler handler = g_apartmentCallHandler.load()) handler(*msg);
    return 0;
}

DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds, DWORD wakeMask)
{
    // An injected failure is reported before the arguments are looked at.
    if (DWORD injected = 0;
        platform::TakeInjectedFailure(platform::FailurePoint::MsgWaitForMultipleObjects, injected)) {
        SetLastError(injected);
        return WAIT_FAILED;
    }
    // The queue takes one of the wait's places, hence >=: with a limit of 64, at most 63 handles
    // fit. A count of zero may come with null handles and waits for the queue alone.
    if (count >= MAXIMUM_WAIT_OBJECTS || (count > 0 && handles == nullptr)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
    }
    WaitableList objects;
    if (!ResolveWaitables(handles, count, objects)) return WAIT_FAILED;
    // A repeated object is refused only when waiting for all; a wait for any accepts it.
    if (waitAll != FALSE && HasDuplicates(objects)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
    }
    auto input = std::make_shared<QueueInput>(LockedCurrentQueue(), wakeMask);
    return WaitForObjects(objects, waitAll != FALSE, milliseconds, input);
}
