#include "platform/com/marshal/interface_marshallers.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace platform::com::marshal {

namespace {

std::mutex g_registeredLock;
// Guarded by g_registeredLock; held to process end, so a module's late
// revocation still finds it.
std::vector<const InterfaceMarshaller*>& Registered()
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
    std::lock_guard<std::mutex> guard(g_registeredLock);
    for (const InterfaceMarshaller* m : Registered()) {
        if (IsEqualIID(*m->iid, iid)) return m;
    }
    return nullptr;
}

void RegisterInterfaceMarshaller(const InterfaceMarshaller* marshaller)
{
    if (marshaller == nullptr || marshaller->iid == nullptr) return;
    std::lock_guard<std::mutex> guard(g_registeredLock);
    Registered().push_back(marshaller);
}

void RevokeInterfaceMarshaller(const InterfaceMarshaller* marshaller)
{
    std::lock_guard<std::mutex> guard(g_registeredLock);
    std::vector<const InterfaceMarshaller*>& registered = Registered();
    const auto found = std::find(registered.begin(), registered.end(), marshaller);
    if (found != registered.end()) registered.erase(found);
}

}  // namespace platform::com::marshal
