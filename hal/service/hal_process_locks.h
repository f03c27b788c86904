#pragma once

// What every scanner object of the process shares: the open lock, held
// around every open of a scanner through the driver, and the in-use mark
// that a reading client sets and that keeps every other object from
// opening the scanner until that client lets it go.
//
// The open lock is held across the driver's open, whose waits serve the
// apartment's calls: another client's open runs inside it on the same
// thread, so the lock is re-entrant for its owner. The in-use lock is held
// only around the mark itself, never across a wait.
#include <mutex>

#include "platform/windows.h"

namespace hal_locks {

std::recursive_mutex& OpenLock();

bool IsInUse();
void MarkInUse(DWORD dwProcessId);
// Clears the mark only when dwProcessId set it.
void ClearInUseMarkOf(DWORD dwProcessId);

}  // namespace hal_locks
