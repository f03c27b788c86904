#include "driver/device/engine_command_lock.h"

#include <atomic>

namespace {

std::atomic<LONG> g_nEngineInterfaces{0};

}  // namespace

CRITICAL_SECTION& EngineCommandLock()
{
    static CRITICAL_SECTION* lock = [] {
        auto* section = new CRITICAL_SECTION();
        InitializeCriticalSection(section);
        return section;
    }();
    return *lock;
}

void AddEngineInterface() { ++g_nEngineInterfaces; }

void RemoveEngineInterface() { --g_nEngineInterfaces; }
