#pragma once

// Internal: readers (completion_reader.h) that waits on a thread's own
// objects read through, for the COM stand-in's connections: the event a
// call's reply sets, and a thread's message queue, whose posted calls a
// thread of a single-threaded apartment may read off its connections
// itself while it waits.
#include <functional>
#include <memory>

#include "platform/base/win_types.h"
#include "platform/sync/completion_reader.h"

namespace platform::sync {

// Sets the reader a wait on event reads through (beside a device request's,
// which comes first); returns the one set before. Null for no event.
std::weak_ptr<CompletionReader> SwapEventCallReader(HANDLE event, std::weak_ptr<CompletionReader> reader);

// The reader waits on the thread's message queue read through: the one
// the queue keeps, or the one make() gives, kept from then on. Null when
// the thread has no queue. make() runs with the wait lock held: it only
// makes the object.
std::shared_ptr<CompletionReader> QueueCompletionReader(DWORD threadId,
                                                        const std::function<std::shared_ptr<CompletionReader>()>& make);

// Wakes the waits on the thread's queue, so that they look at its reader
// again (what it reads has changed).
void WakeQueueWaiters(DWORD threadId);

}  // namespace platform::sync
