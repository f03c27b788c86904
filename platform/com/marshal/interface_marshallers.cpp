#include "platform/com/marshal/interface_marshallers.h"

namespace platform::com::marshal {

const InterfaceMarshaller* FindMarshaller(REFIID iid)
{
    static const InterfaceMarshaller* const kAll[] = {
        &kUnknownMarshaller,
        &kClassFactoryMarshaller,
        &kPyrhalMarshaller,
        &kPyrhalEventsMarshaller,
        &kDispatchMarshaller,
        &kConnectionPointContainerMarshaller,
        &kConnectionPointMarshaller,
        &kEnumConnectionsMarshaller,
        &kEnumConnectionPointsMarshaller,
    };
    for (const InterfaceMarshaller* m : kAll) {
        if (IsEqualIID(*m->iid, iid)) return m;
    }
    return nullptr;
}

}  // namespace platform::com::marshal
