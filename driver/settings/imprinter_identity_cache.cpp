#include "driver/settings/imprinter_identity_cache.h"

#include <optional>

#include "platform/base/mutex.h"

namespace {

struct Cache {
    // Guards the cached identity. Held only to copy it in or out, never
    // across a command or a wait.
    platform::Mutex lock;
    std::optional<ImprinterIdentity> identity J82_GUARDED_BY(lock);
};

Cache& TheCache()
{
    static auto* cache = new Cache();  // lives to process end
    return *cache;
}

}  // namespace

void CacheImprinterIdentity(const ImprinterIdentity& identity)
{
    Cache& cache = TheCache();
    platform::MutexLock guard(cache.lock);
    cache.identity = identity;
}

bool GetCachedImprinterIdentity(ImprinterIdentity& identity)
{
    Cache& cache = TheCache();
    platform::MutexLock guard(cache.lock);
    if (!cache.identity) return false;
    identity = *cache.identity;
    return true;
}
