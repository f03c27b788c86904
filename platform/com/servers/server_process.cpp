// The reference count of a local server's process, and the security
// settings it asked for.

#include "platform/base/mutex.h"
#include "platform/base/win_errors.h"
#include "platform/com/class_object_routes.h"
#include "platform/com/local_servers.h"
#include "platform/com/marshal/connection.h"
#include "platform/security/security_ids.h"

namespace {

// The count and the stopping mark change together, so that an object made
// in the server (which adds a reference first) sees the mark of any last
// release before it.
platform::Mutex g_serverProcessLock;
ULONG g_serverProcessReferences J82_GUARDED_BY(g_serverProcessLock) = 0;
// Set when a release brings the count to zero; adding a reference does not clear it, only
// ServerProcessResumed does.
bool g_serverProcessStopping J82_GUARDED_BY(g_serverProcessLock) = false;

struct SecuritySettings {
    // Guards the recorded security settings; held only to copy them in or out.
    platform::Mutex lock;
    platform::com::RecordedSecurity recorded J82_GUARDED_BY(lock);
};

SecuritySettings& Security()
{
    // Never deleted, so the settings and their lock stay usable while static objects are
    // destroyed.
    static auto* settings = new SecuritySettings();
    return *settings;
}

// Copies the SID, so the record does not depend on the caller's memory; null or invalid gives an
// empty vector. Two sub-authorities make 8 + 2 * 4 = 16 bytes.
std::vector<BYTE> SidBytes(PSID sid)
{
    if (sid == nullptr || !IsValidSid(sid)) return {};
    const BYTE* bytes = static_cast<const BYTE*>(sid);
    return std::vector<BYTE>(bytes, bytes + GetLengthSid(sid));
}

}  // namespace

ULONG CoAddRefServerProcess()
{
    platform::MutexLock guard(g_serverProcessLock);
    return ++g_serverProcessReferences;
}

ULONG CoReleaseServerProcess()
{
    {
        platform::MutexLock guard(g_serverProcessLock);
        // A release without a reference ends here, so the unsigned count cannot wrap and class
        // objects are not suspended again.
        if (g_serverProcessReferences == 0) return 0;
        // From 2, one release returns 1; the next sets the mark and goes on to suspend.
        if (--g_serverProcessReferences != 0) return g_serverProcessReferences;
        g_serverProcessStopping = true;
    }
    // Runs after the lock is released, so the count is not held locked during the call.
    CoSuspendClassObjects();
    return 0;
}

HRESULT CoInitializeSecurity(PSECURITY_DESCRIPTOR securityDescriptor, LONG authServiceCount,
                             SOLE_AUTHENTICATION_SERVICE*, void*, DWORD authnLevel, DWORD impLevel, void*,
                             DWORD capabilities, void*)
{
    SecuritySettings& settings = Security();
    platform::MutexLock guard(settings.lock);
    // Only the first successful call is recorded; later ones change nothing.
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
    // Group are followed only in the absolute form.
    if (descriptor != nullptr && (descriptor->Control & SE_SELF_RELATIVE) == 0) {
        recorded.daclPresent = (descriptor->Control & SE_DACL_PRESENT) != 0;
        recorded.owner = SidBytes(descriptor->Owner);
        recorded.group = SidBytes(descriptor->Group);
    }
    // Stored whole at the end, so a failed allocation while copying a SID leaves nothing recorded.
    settings.recorded = std::move(recorded);
    return S_OK;
}

namespace platform::com {

DWORD CallingProcessId() { return marshal::CurrentCallingProcess(); }

RecordedSecurity RecordedComSecurity()
{
    SecuritySettings& settings = Security();
    platform::MutexLock guard(settings.lock);
    return settings.recorded;
}

ULONG ServerProcessReferences()
{
    platform::MutexLock guard(g_serverProcessLock);
    return g_serverProcessReferences;
}

bool ServerProcessStopping()
{
    platform::MutexLock guard(g_serverProcessLock);
    return g_serverProcessStopping;
}

// Clears the mark alone; the count stays as it is.
void ServerProcessResumed()
{
    platform::MutexLock guard(g_serverProcessLock);
    g_serverProcessStopping = false;
}

}  // namespace platform::com
