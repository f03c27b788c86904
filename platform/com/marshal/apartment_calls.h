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
bool WaitServingCalls(const std::function<bool()>& done, HANDLE wake,
                      std::chrono::steady_clock::time_point deadline);

// The calling thread's auto-reset wake event (lives as long as the thread).
HANDLE ThreadWakeEvent();

}  // namespace platform::com::marshal
