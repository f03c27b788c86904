#include "driver/settings/scanner_identity_cache.h"

#include <mutex>

namespace {

struct IdentityCache {
    std::mutex lock;
    bool cached = false;
    EngineInquiryData inquiry;
    EngineNVRAMData nvram;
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
    std::lock_guard<std::mutex> guard(cache.lock);
    cache.inquiry = inquiry;
    cache.nvram = nvram;
    cache.cached = true;
}

bool IsScannerIdentityCached()
{
    IdentityCache& cache = Cache();
    std::lock_guard<std::mutex> guard(cache.lock);
    return cache.cached;
}

bool GetCachedScannerIdentity(EngineInquiryData& inquiry, EngineNVRAMData& nvram)
{
    IdentityCache& cache = Cache();
    std::lock_guard<std::mutex> guard(cache.lock);
    if (!cache.cached) return false;
    inquiry = cache.inquiry;
    nvram = cache.nvram;
    return true;
}

void ForgetScannerIdentity()
{
    IdentityCache& cache = Cache();
    std::lock_guard<std::mutex> guard(cache.lock);
    cache.cached = false;
    cache.inquiry = EngineInquiryData{};
    cache.nvram = EngineNVRAMData{};
}
