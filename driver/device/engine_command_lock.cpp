#include "driver/device/engine_command_lock.h"

namespace {

CRITICAL_SECTION*& LockSlot()
{
    static CRITICAL_SECTION* lock = [] {
        auto* section = new CRITICAL_SECTION();
        InitializeCriticalSection(section);
        return section;
    }();
    return lock;
}

}  // namespace

CRITICAL_SECTION& EngineCommandLock() { return *LockSlot(); }

void ReleaseEngineCommandLock()
{
    CRITICAL_SECTION*& lock = LockSlot();
    if (lock == nullptr) return;
    DeleteCriticalSection(lock);
    delete lock;
    lock = nullptr;
}
