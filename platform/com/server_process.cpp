// The reference count of a local server's process, and the security
// settings it asked for.
#include <atomic>
#include <mutex>

#include "platform/base/win_errors.h"
#include "platform/com/local_servers.h"
#include "platform/com/marshal/connection.h"
#include "platform/services/security_ids.h"

namespace {

std::atomic<ULONG> g_serverProcessReferences{0};

struct SecuritySettings {
    std::mutex lock;
    platform::com::RecordedSecurity recorded;
};

// Allocated once and never deleted, so the settings stay usable for calls made while the process
// shuts down.
SecuritySettings& Security()
{
    static auto* settings = new SecuritySettings();
    return *settings;
}

// Copies the SID, so the record does not depend on the caller's memory later; a null or invalid
// SID gives an empty vector.
std::vector<BYTE> SidBytes(PSID sid)
{
    if (sid == nullptr || !IsValidSid(sid)) return {};
    const BYTE* bytes = static_cast<const BYTE*>(sid);
    return std::vector<BYTE>(bytes, bytes + GetLengthSid(sid));
}

}  // namespace

ULONG CoAddRefServerProcess() { return g_serverProcessReferences.fetch_add(1) + 1; }

// A failed exchange reloads now and tries again. The call that takes the count from 1 to 0
// suspends the class objects; a call at 0 returns 0 and changes nothing.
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
    // The first call fixes the settings for the process; later ones leave them untouched.
    if (settings.recorded.initialised) return RPC_E_TOO_LATE;
    platform::com::RecordedSecurity recorded;
    recorded.initialised = true;
    recorded.hadSecurityDescriptor = securityDescriptor != nullptr;
    recorded.authServiceCount = authServiceCount;
    recorded.authnLevel = authnLevel;
    recorded.impLevel = impLevel;
    recorded.capabilities = capabilities;
    const auto* descriptor = static_cast<const SECURITY_DESCRIPTOR*>(securityDescriptor);
    // A self-relative descriptor holds offsets where an absolute one holds pointers, so Owner and
    // Group are followed only in the absolute form. Of a self-relative one, just its presence is
    // recorded.
    if (descriptor != nullptr && (descriptor->Control & SE_SELF_RELATIVE) == 0) {
        recorded.daclPresent = (descriptor->Control & SE_DACL_PRESENT) != 0;
        recorded.owner = SidBytes(descriptor->Owner);
        recorded.group = SidBytes(descriptor->Group);
    }
    settings.recorded = std::move(recorded);
    return S_OK;
}

namespace platform::com {

DWORD CallingProcessId() { return marshal::CurrentCallingProcess(); }

// Returns a copy made under the lock, so the caller can read it without locking.
RecordedSecurity RecordedComSecurity()
{
    SecuritySettings& settings = Security();
    std::lock_guard<std::mutex> guard(settings.lock);
    return settings.recorded;
}

ULONG ServerProcessReferences() { return g_serverProcessReferences.load(); }

}  // namespace platform::com
