#include "driver/settings/imprinter_identity_cache.h"

#include <mutex>
#include <optional>

namespace {

struct Cache {
    std::mutex lock;
    std::optional<ImprinterIdentity> identity;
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
    std::lock_guard<std::mutex> guard(cache.lock);
    cache.identity = identity;
}

bool GetCachedImprinterIdentity(ImprinterIdentity& identity)
{
    Cache& cache = TheCache();
    std::lock_guard<std::mutex> guard(cache.lock);
    if (!cache.identity) return false;
    identity = *cache.identity;
    return true;
}
