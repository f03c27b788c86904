#pragma once

// Internal: where a thread that waits for the event of a pending device
// request can read the request's completion itself, instead of sleeping
// until another thread has read it and set the event. The device's
// connection implements it, and so do the COM stand-in's connections for a
// call's reply or a thread's incoming calls (wait_readers.h); the wait
// functions find it through the event or the message queue
// (WaitableObject::PendingCompletionReader) and call it without the wait
// lock.
#include <chrono>

namespace platform::sync {

enum class ReadTurn {
    Completed,  // at least one request completed: the wait checks its objects
    Woken,      // wakeFd was signalled (and drained), or the reading role came free
    TimedOut,   // the deadline passed
    Ended,      // the connection is closing or lost: the wait sleeps as usual
};

class CompletionReader {
public:
    virtual ~CompletionReader() = default;
    // Reads and hands over completions until a request completed, wakeFd
    // became readable or the deadline passed. While another thread reads,
    // it waits on wakeFd alone, and the reading thread signals wakeFd when
    // it gives the reading up.
    virtual ReadTurn ReadUntilCompletion(int wakeFd, std::chrono::steady_clock::time_point deadline) = 0;
};

}  // namespace platform::sync
