/*
 * Keeps one message queue per thread in a map keyed by thread id. A queue is made when its own
 * thread first asks for it and leaves the map when that thread ends. Posting marks new input and
 * wakes the waiters; peeking clears the mark. The map and the queues share the wait lock, which
 * callers hold, except for the thread-end cleanup, which takes it itself.
 */
#include "platform/sync/message_queue.h"

#include <unordered_map>

#include "platform/base/clock.h"
#include "platform/base/mutex.h"
#include "platform/base/process_info.h"

namespace platform::sync {

namespace {

using QueueMap = std::unordered_map<DWORD, std::shared_ptr<MessageQueue>>;

QueueMap& Queues()
{
    static auto* queues = new QueueMap();  // lives to process end
    return *queues;
}

// Drops the thread's queue when the thread ends.
struct QueueOwner {
    // Zero until the thread makes a queue, so a thread without one skips the lock at its end.
    DWORD threadId = 0;
    ~QueueOwner()
    {
        if (threadId == 0) return;
        // Declared before the lock, so it is destroyed after it: if this is the last reference,
        // the queue is freed with the wait lock released.
        std::shared_ptr<MessageQueue> released;
        platform::MutexLock lock(WaitLock());
        auto it = Queues().find(threadId);
        if (it != Queues().end()) {
            released = std::move(it->second);
            Queues().erase(it);
        }
    }
};

thread_local QueueOwner t_owner;

bool Matches(const MSG& msg, HWND window, UINT filterMin, UINT filterMax)
{
    // A window of -1 accepts only messages without a window; a null window accepts every message.
    const HWND threadMessagesOnly = reinterpret_cast<HWND>(static_cast<LONG_PTR>(-1));
    if (window == threadMessagesOnly) {
        if (msg.hwnd != nullptr) return false;
    } else if (window != nullptr && msg.hwnd != window) {
        return false;
    }
    // Two zeros mean no filter. Otherwise both ends are included: 0x0100 to 0x0102 accepts 0x0102.
    if (filterMin == 0 && filterMax == 0) return true;
    return msg.message >= filterMin && msg.message <= filterMax;
}

}  // namespace

bool MessageQueue::Post(const MSG& msg)
{
    if (m_messages.size() >= kMessageQueueQuota) return false;
    m_messages.push_back(msg);
    m_newInput = true;
    NotifyWaiters();
    return true;
}

void MessageQueue::PostQuit(int exitCode)
{
    // Quit is a flag, not a queued message, so the quota cannot refuse it; a second call before it
    // is taken only replaces the exit code.
    m_quitPosted = true;
    m_quitCode = exitCode;
    m_newInput = true;
    NotifyWaiters();
}

bool MessageQueue::Peek(HWND window, UINT filterMin, UINT filterMax, bool remove, MSG& out)
{
    // Cleared even when nothing matches: a message the filter skips stays queued but no longer
    // signals until more input arrives.
    m_newInput = false;
    for (auto it = m_messages.begin(); it != m_messages.end(); ++it) {
        if (!Matches(*it, window, filterMin, filterMax)) continue;
        out = *it;
        if (remove) m_messages.erase(it);
        return true;
    }
    // Reached only when no queued message matched. The filter applies to WM_QUIT too: a range of
    // 0x0100 to 0x0102 leaves it pending.
    if (m_quitPosted) {
        MSG quit{};
        quit.message = WM_QUIT;
        quit.wParam = static_cast<WPARAM>(m_quitCode);
        quit.time = GetTickCount();
        if (Matches(quit, window, filterMin, filterMax)) {
            out = quit;
            if (remove) m_quitPosted = false;
            return true;
        }
    }
    return false;
}

std::shared_ptr<MessageQueue> QueueOfThread(DWORD threadId)
{
    auto it = Queues().find(threadId);
    return it == Queues().end() ? nullptr : it->second;
}

std::shared_ptr<MessageQueue> CurrentThreadQueue()
{
    const DWORD id = GetCurrentThreadId();
    auto& slot = Queues()[id];
    if (!slot) {
        slot = std::make_shared<MessageQueue>();
        // Tells this thread's QueueOwner which entry to drop; without it the queue would stay in
        // the map after the thread ends.
        t_owner.threadId = id;
    }
    return slot;
}

}  // namespace platform::sync
