/*
 * Connects completion readers to the objects a thread waits on: an event's call reader is swapped,
 * a queue's is made on demand and kept. Each function holds WaitLock() while it changes or
 * notifies the object.
 */
#include "platform/sync/wait_readers.h"

#include "platform/sync/event_object.h"
#include "platform/sync/handle_table.h"
#include "platform/sync/message_queue.h"

namespace platform::sync {

std::weak_ptr<CompletionReader> SwapEventCallReader(HANDLE event, std::weak_ptr<CompletionReader> reader)
{
    auto object = ObjectAs<EventObject>(event);
    if (!object) return {};
    platform::MutexLock lock(WaitLock());
    return object->SwapCallReader(std::move(reader));
}

std::shared_ptr<CompletionReader> QueueCompletionReader(DWORD threadId,
                                                        const std::function<std::shared_ptr<CompletionReader>()>& make)
{
    // Held across the lookup, make() and KeepReader, so two callers cannot each make a reader for
    // one queue.
    platform::MutexLock lock(WaitLock());
    auto queue = QueueOfThread(threadId);
    if (!queue) return nullptr;
    if (auto kept = queue->PendingCompletionReader()) return kept;
    auto made = make();
    queue->KeepReader(made);
    return made;
}

void WakeQueueWaiters(DWORD threadId)
{
    platform::MutexLock lock(WaitLock());
    if (auto queue = QueueOfThread(threadId)) queue->NotifyWaiters();
}

}  // namespace platform::sync
