/*
 * Holds one recursive mutex for the whole process behind a static pointer; after the release the
 * slot is null and EngineCommandLock must not be called.
 */
#include "driver/device/engine_command_lock.h"

namespace {

platform::RecursiveMutex*& LockSlot()
{
    static platform::RecursiveMutex* lock = new platform::RecursiveMutex();
    return lock;
}

}  // namespace

platform::RecursiveMutex& EngineCommandLock() { return *LockSlot(); }

void ReleaseEngineCommandLock()
{
    platform::RecursiveMutex*& lock = LockSlot();
    if (lock == nullptr) return;
    delete lock;
    // Cleared through the reference, so a second release finds null and returns.
    lock = nullptr;
}
