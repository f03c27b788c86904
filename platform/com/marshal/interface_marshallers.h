#pragma once

// Internal: the interfaces that cross between processes, each with its
// proxy (the caller's stand-in for the peer's object) and its stub (which
// calls the real object for the peer). One file per interface.
#include <cstdint>
#include <memory>

#include "platform/com/marshal/wire.h"
#include "platform/com/unknown.h"

namespace platform::com::marshal {

class Connection;

// Runs method of object with the arguments in, writes the result and the
// results to out; false for a malformed call (unknown method, arguments
// that do not read), which closes the connection.
using StubFunction = bool (*)(IUnknown* object, std::uint16_t method, WireReader& in, WireWriter& out,
                              Connection& connection);
// A new proxy (one reference) of the peer's object objectId.
using ProxyFactory = IUnknown* (*)(std::shared_ptr<Connection> connection, std::uint64_t objectId);

struct InterfaceMarshaller {
    const IID* iid;
    ProxyFactory makeProxy;
    StubFunction stub;
};

// Null for an interface that cannot cross.
const InterfaceMarshaller* FindMarshaller(REFIID iid);

// Each interface's pair (its own file).
extern const InterfaceMarshaller kUnknownMarshaller;
extern const InterfaceMarshaller kClassFactoryMarshaller;
extern const InterfaceMarshaller kPyrhalMarshaller;
extern const InterfaceMarshaller kPyrhalEventsMarshaller;
extern const InterfaceMarshaller kDispatchMarshaller;
extern const InterfaceMarshaller kConnectionPointContainerMarshaller;
extern const InterfaceMarshaller kConnectionPointMarshaller;
extern const InterfaceMarshaller kEnumConnectionsMarshaller;
extern const InterfaceMarshaller kEnumConnectionPointsMarshaller;

}  // namespace platform::com::marshal
