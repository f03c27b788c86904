// The registered callers of interfaces' methods.
#include <algorithm>
#include <vector>

#include "platform/base/mutex.h"
#include "platform/com/typelib/interface_calls.h"

namespace platform::com::typelib {

namespace {

struct RegisteredCaller {
    const IID* iid;
    InterfaceCaller caller;
};

// Guards the registered callers (Callers); held only to look one up, add or
// remove it.
platform::Mutex g_callersLock;
// Held to process end, so a module's late revocation still finds it.
std::vector<RegisteredCaller>& Callers() J82_REQUIRES(g_callersLock)
{
    static auto* callers = new std::vector<RegisteredCaller>();
    return *callers;
}

}  // namespace

InterfaceCaller FindInterfaceCaller(REFIID iid)
{
    platform::MutexLock guard(g_callersLock);
    for (const RegisteredCaller& r : Callers()) {
        if (IsEqualIID(*r.iid, iid)) return r.caller;
    }
    return nullptr;
}

void RegisterInterfaceCaller(const IID* iid, InterfaceCaller caller)
{
    if (iid == nullptr || caller == nullptr) return;
    platform::MutexLock guard(g_callersLock);
    Callers().push_back({iid, caller});
}

void RevokeInterfaceCaller(const IID* iid, InterfaceCaller caller)
{
    platform::MutexLock guard(g_callersLock);
    std::vector<RegisteredCaller>& callers = Callers();
    const auto found = std::find_if(callers.begin(), callers.end(),
                                    [&](const RegisteredCaller& r) { return r.iid == iid && r.caller == caller; });
    if (found != callers.end()) callers.erase(found);
}

}  // namespace platform::com::typelib
