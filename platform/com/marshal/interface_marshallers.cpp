/*
 * Finds the proxy and stub pair for an interface id and keeps the pairs that modules register at
 * run time. A lookup walks a fixed table without a lock, then the registered list under
 * g_registeredLock, so a registered pair cannot displace a built-in one. The list holds bare
 * pointers and the lock ends with the lookup, so a marshaller must stay alive while a pointer to
 * it is in use.
 */
#include "platform/com/marshal/interface_marshallers.h"
#include "platform/base/mutex.h"

#include <algorithm>
#include <vector>

namespace platform::com::marshal {

namespace {

// Guards the registered marshallers (Registered); held only to look one up,
// add or remove it.
platform::Mutex g_registeredLock;
// Held to process end, so a module's late revocation still finds it.
std::vector<const InterfaceMarshaller*>& Registered() J82_REQUIRES(g_registeredLock)
{
    static auto* registered = new std::vector<const InterfaceMarshaller*>();
    return *registered;
}

}  // namespace

const InterfaceMarshaller* FindMarshaller(REFIID iid)
{
    static const InterfaceMarshaller* const kOwn[] = {
        &kUnknownMarshaller,
        &kClassFactoryMarshaller,
        &kDispatchMarshaller,
        &kConnectionPointContainerMarshaller,
        &kConnectionPointMarshaller,
        &kEnumConnectionsMarshaller,
        &kEnumConnectionPointsMarshaller,
    };
    for (const InterfaceMarshaller* m : kOwn) {
        if (IsEqualIID(*m->iid, iid)) return m;
    }
    platform::MutexLock guard(g_registeredLock);
    for (const InterfaceMarshaller* m : Registered()) {
        if (IsEqualIID(*m->iid, iid)) return m;
    }
    return nullptr;
}

void RegisterInterfaceMarshaller(const InterfaceMarshaller* marshaller)
{
    if (marshaller == nullptr || marshaller->iid == nullptr) return;
    platform::MutexLock guard(g_registeredLock);
    // Duplicates are kept. With A and then B registered for one id, lookups find A; once A is
    // revoked, B takes over.
    Registered().push_back(marshaller);
}

void RevokeInterfaceMarshaller(const InterfaceMarshaller* marshaller)
{
    platform::MutexLock guard(g_registeredLock);
    std::vector<const InterfaceMarshaller*>& registered = Registered();
    // The match is by address, not by iid, so another module's pair for the same interface stays.
    // An unknown pointer changes nothing.
    const auto found = std::find(registered.begin(), registered.end(), marshaller);
    if (found != registered.end()) registered.erase(found);
}

}  // namespace platform::com::marshal
