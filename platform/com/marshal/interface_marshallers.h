#pragma once

// The interfaces that cross between processes, each with its proxy (the
// caller's stand-in for the peer's object) and its stub (which calls the
// real object for the peer). The stand-in's own interfaces have one file
// each; an interface of a program or library is registered from outside,
// as a proxy/stub library registers its interfaces.
#include <cstdint>
#include <memory>

#include "platform/base/export.h"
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

// Adds the pair of an interface from outside the stand-in; the marshaller
// must stay until it is revoked. The stand-in's own pairs come first, then
// the registered ones in the order they came (a second pair of the same
// interface, from another module of the process, stands by).
J82_PLATFORM_API void RegisterInterfaceMarshaller(const InterfaceMarshaller* marshaller);
// Withdraws that registration, before the module its code lives in goes.
J82_PLATFORM_API void RevokeInterfaceMarshaller(const InterfaceMarshaller* marshaller);

// The stand-in's own pairs (their own files).
extern const InterfaceMarshaller kUnknownMarshaller;
extern const InterfaceMarshaller kClassFactoryMarshaller;
extern const InterfaceMarshaller kDispatchMarshaller;
extern const InterfaceMarshaller kConnectionPointContainerMarshaller;
extern const InterfaceMarshaller kConnectionPointMarshaller;
extern const InterfaceMarshaller kEnumConnectionsMarshaller;
extern const InterfaceMarshaller kEnumConnectionPointsMarshaller;

}  // namespace platform::com::marshal
