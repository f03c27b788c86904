#pragma once

// What every scanner object of the process shares: the open lock, held
// around every open of a scanner through the driver, and the in-use mark
// that a reading client sets and that keeps every other object from
// opening the scanner until that client lets it go.
//
// The open lock (OpenLock) is held across the driver's open, whose device
// and semaphore waits serve the thread's messages and the apartment's
// calls. In J82HQ a client's call that comes inside an open's wait is
// postponed until the open has returned (hal_scanner_com.h), and the
// internal object's first open runs before the class objects are
// registered, so today no path takes the lock again on the thread that
// holds it; it stays re-entrant for its owner (a critical section's
// semantics) so that a call let in inside an open one day, or a test that
// drives the object without the apartment, cannot deadlock on it. Other
// threads (the service control handler's start of the button poll) wait
// for it. One crossing with the handler is left, bounded: the handler's
// start of the button poll (an arrival or a resume after a removal or a
// suspend) opens the internal object's scanner under this lock, and the
// driver's open may wait for the device semaphore that a client object of
// the apartment holds (its client's lock) for up to the driver's time-out
// (10000 ms a try, then the shared open); a client's open on the apartment
// waits for this lock meanwhile, so it cannot serve that client's unlock,
// and both go on once the driver's wait has timed out. Nothing the
// apartment holds inside a served wait is waited for without a time-out
// under it. On the apartment's thread it meets the scanner objects' locks in
// either order (a client's open inside another client's lock wait runs
// under that object's lock; a released object's unlock and close inside an
// open's wait take its own), which is safe only because that one thread
// takes both; the service control handler's thread takes it holding no
// object lock. The in-use mark is read before it is taken.
//
// The in-use lock is held only around the mark itself, never across a
// wait or a call; the last lock taken wherever it is taken (inside a
// scanner object's lock at unlock and close).
#include "platform/base/mutex.h"
#include "platform/windows.h"

namespace hal_locks {

platform::RecursiveMutex& OpenLock();

bool IsInUse();
void MarkInUse(DWORD dwProcessId);
// Clears the mark only when dwProcessId set it.
void ClearInUseMarkOf(DWORD dwProcessId);

}  // namespace hal_locks
