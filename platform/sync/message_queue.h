#pragma once

// Internal: the message queue of one thread. Its state lives under the wait
// lock, so a posted message can satisfy a wait that also watches objects.
#include <deque>
#include <memory>

#include "platform/sync/kernel_object.h"
#include "platform/sync/messages.h"

namespace platform::sync {

class MessageQueue : public WaitableObject {
public:
    // Signalled while input arrived that the thread has not looked at.
    bool IsSignalled() const override { return m_newInput; }

    // All with the wait lock held.
    bool Post(const MSG& msg);
    void PostQuit(int exitCode);
    // Looking at the queue counts as having seen its input.
    bool Peek(HWND window, UINT filterMin, UINT filterMax, bool remove, MSG& out);

    // Where a wait on this queue reads the input that becomes its messages
    // (the connections whose calls the thread serves): kept for the
    // thread's life once made.
    std::shared_ptr<CompletionReader> PendingCompletionReader() const override { return m_reader; }
    void KeepReader(std::shared_ptr<CompletionReader> reader) { m_reader = std::move(reader); }

private:
    std::shared_ptr<CompletionReader> m_reader;
    std::deque<MSG> m_messages;
    bool m_newInput = false;
    bool m_quitPosted = false;
    int m_quitCode = 0;
};

// With the wait lock held: the queue of a thread, null when it has none.
std::shared_ptr<MessageQueue> QueueOfThread(DWORD threadId);
// With the wait lock held: the calling thread's queue, made on first use.
std::shared_ptr<MessageQueue> CurrentThreadQueue();

}  // namespace platform::sync
