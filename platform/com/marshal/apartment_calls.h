#pragma once

// Internal: where incoming calls run. An object handed out by a thread of
// a single-threaded apartment is called on that thread: the call is posted
// to it as a private message, which its own DispatchMessageW runs (so its
// message loop serves calls). An object of the multithreaded apartment is
// called on a thread of its own.
#include <chrono>
#include <functional>

#include "platform/base/win_types.h"

namespace platform::com::marshal {

using ApartmentJob = std::function<void()>;

// The apartment of the calling thread as a target of later calls: its
// thread id when it is single-threaded (its queue is made now), 0 for the
// multithreaded apartment.
DWORD CurrentApartmentTarget();

// Runs job in the apartment; false (job not run) when the thread of a
// single-threaded apartment has no queue any more.
bool RunInApartment(DWORD apartment, ApartmentJob job);

// Waits until done() holds or the deadline passes; false on the deadline.
// A thread of a single-threaded apartment serves the calls posted to it
// meanwhile; wake is an auto-reset event the completion sets.
bool WaitServingCalls(const std::function<bool()>& done, HANDLE wake, std::chrono::steady_clock::time_point deadline);

// The calling thread's auto-reset wake event (lives as long as the thread).
HANDLE ThreadWakeEvent();

// One incoming call on this thread, for as long as its callee runs. A wait
// that serves the thread's calls runs the next ones inside it, so the
// thread's frames form a stack: a call inside another one holds that one
// up until it returns. A call that may wait long asks first
// (platform::com::PostponeCallInsideAnother): inside a frame that does not
// let waiters in it is postponed, and run again from the start once the
// frames it ran inside have returned.
class IncomingCallFrame {
public:
    IncomingCallFrame();
    ~IncomingCallFrame();
    IncomingCallFrame(const IncomingCallFrame&) = delete;
    IncomingCallFrame& operator=(const IncomingCallFrame&) = delete;

    // Leaves the frame (once); whether its callee asked to be postponed.
    bool Leave();
    // After Leave: whether the frame may have held up postponed calls (it
    // did not let waiters in and was not postponed itself), so that they
    // may be due now.
    bool MayReleasePostponed() const { return m_releases; }

private:
    bool m_left = false;
    bool m_postponed = false;
    bool m_releases = false;
};

// Keeps a postponed call to be run again by RunPostponedCalls.
void KeepPostponed(ApartmentJob job);
// Runs each call postponed so far once more; each asks again whether it
// may run where it now is.
void RunPostponedCalls();

}  // namespace platform::com::marshal
