#include "driver/device/engine_command_lock.h"

CRITICAL_SECTION& EngineCommandLock()
{
    static CRITICAL_SECTION* lock = [] {
        auto* section = new CRITICAL_SECTION();
        InitializeCriticalSection(section);
        return section;
    }();
    return *lock;
}
