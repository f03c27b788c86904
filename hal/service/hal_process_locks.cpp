/*
 * Keeps one re-entrant lock and one mark with its owner's process id as function-local statics, so
 * that all callers in the process share them and they are built on first use.
 */
#include "hal/service/hal_process_locks.h"

namespace hal_locks {
namespace {

struct InUseMark {
    platform::Mutex lock;
    bool set J82_GUARDED_BY(lock) = false;
    DWORD processId J82_GUARDED_BY(lock) = 0;
};

InUseMark& Mark()
{
    static InUseMark mark;
    return mark;
}

}  // namespace

platform::RecursiveMutex& OpenLock()
{
    static platform::RecursiveMutex lock;
    return lock;
}

bool IsInUse()
{
    InUseMark& mark = Mark();
    platform::MutexLock guard(mark.lock);
    return mark.set;
}

void MarkInUse(DWORD dwProcessId)
{
    InUseMark& mark = Mark();
    platform::MutexLock guard(mark.lock);
    mark.set = true;
    mark.processId = dwProcessId;
}

void ClearInUseMarkOf(DWORD dwProcessId)
{
    InUseMark& mark = Mark();
    platform::MutexLock guard(mark.lock);
    // A mark that another process has set since stays in place.
    if (mark.set && mark.processId == dwProcessId) {
        mark.set = false;
        mark.processId = 0;
    }
}

}  // namespace hal_locks
