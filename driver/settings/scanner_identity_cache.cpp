#include "driver/settings/scanner_identity_cache.h"

#include "platform/base/mutex.h"

namespace {

struct IdentityCache {
    // Guards the cached identity. Held only to copy it in or out, never
    // across a command or a wait; taken inside the session lock by an open.
    platform::Mutex lock;
    bool cached J82_GUARDED_BY(lock) = false;
    EngineInquiryData inquiry J82_GUARDED_BY(lock);
    EngineNVRAMData nvram J82_GUARDED_BY(lock);
};

IdentityCache& Cache()
{
    static IdentityCache cache;
    return cache;
}

}  // namespace

void CacheScannerIdentity(const EngineInquiryData& inquiry, const EngineNVRAMData& nvram)
{
    IdentityCache& cache = Cache();
    platform::MutexLock guard(cache.lock);
    cache.inquiry = inquiry;
    cache.nvram = nvram;
    cache.cached = true;
}

bool IsScannerIdentityCached()
{
    IdentityCache& cache = Cache();
    platform::MutexLock guard(cache.lock);
    return cache.cached;
}

bool GetCachedScannerIdentity(EngineInquiryData& inquiry, EngineNVRAMData& nvram)
{
    IdentityCache& cache = Cache();
    platform::MutexLock guard(cache.lock);
    if (!cache.cached) return false;
    inquiry = cache.inquiry;
    nvram = cache.nvram;
    return true;
}

void ForgetScannerIdentity()
{
    IdentityCache& cache = Cache();
    platform::MutexLock guard(cache.lock);
    cache.cached = false;
    cache.inquiry = EngineInquiryData{};
    cache.nvram = EngineNVRAMData{};
}
