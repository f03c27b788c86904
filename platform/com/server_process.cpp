// The reference count of a local server's process, and the security
// settings it asked for.
#include <atomic>
#include <mutex>

#include "platform/base/win_errors.h"
#include "platform/com/local_servers.h"
#include "platform/com/marshal/connection.h"

namespace {

std::atomic<ULONG> g_serverProcessReferences{0};

struct SecuritySettings {
    std::mutex lock;
    platform::com::RecordedSecurity recorded;
};

SecuritySettings& Security()
{
    static auto* settings = new SecuritySettings();
    return *settings;
}

}  // namespace

ULONG CoAddRefServerProcess() { return g_serverProcessReferences.fetch_add(1) + 1; }

ULONG CoReleaseServerProcess()
{
    ULONG now = g_serverProcessReferences.load();
    do {
        if (now == 0) return 0;
    } while (!g_serverProcessReferences.compare_exchange_weak(now, now - 1));
    if (now - 1 == 0) CoSuspendClassObjects();
    return now - 1;
}

HRESULT CoInitializeSecurity(PSECURITY_DESCRIPTOR securityDescriptor, LONG authServiceCount,
                             SOLE_AUTHENTICATION_SERVICE*, void*, DWORD authnLevel, DWORD impLevel, void*,
                             DWORD capabilities, void*)
{
    SecuritySettings& settings = Security();
    std::lock_guard<std::mutex> guard(settings.lock);
    if (settings.recorded.initialised) return RPC_E_TOO_LATE;
    settings.recorded = {true, securityDescriptor != nullptr, authServiceCount, authnLevel, impLevel, capabilities};
    return S_OK;
}

namespace platform::com {

DWORD CallingProcessId() { return marshal::CurrentCallingProcess(); }

RecordedSecurity RecordedComSecurity()
{
    SecuritySettings& settings = Security();
    std::lock_guard<std::mutex> guard(settings.lock);
    return settings.recorded;
}

ULONG ServerProcessReferences() { return g_serverProcessReferences.load(); }

}  // namespace platform::com
