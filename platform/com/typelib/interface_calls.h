#pragma once

// The calls Invoke makes on an interface's methods. The stand-in makes a
// method call only through a caller written for its interface, which calls
// the method with its own types; whoever declares an interface registers
// its caller, as it registers the interface's proxy and stub.
#include <cstddef>

#include "platform/base/export.h"
#include "platform/com/guid.h"
#include "platform/com/variant.h"

namespace platform::com::typelib {

// One argument as the method takes it.
union CallArgument {
    LONG l;
    ULONG ul;
    SHORT s;
    USHORT us;
    BYTE b;
    LONGLONG ll;
    ULONGLONG ull;
    FLOAT f;
    DOUBLE d;
    VARIANT_BOOL boolean;
    BSTR bstr;
    IUnknown* unknown;
    void* pointer;
};

// Calls function (its place in the interface's description) of instance
// (a pointer to that interface) with the arguments in order.
using InterfaceCaller = HRESULT (*)(void* instance, std::size_t function, const CallArgument* arguments);

// Null for an interface whose calls the stand-in does not make.
InterfaceCaller FindInterfaceCaller(REFIID iid);

// Adds the caller of an interface (*iid must stay until it is revoked);
// the first registered of an interface answers, a second one (from another
// module of the process) stands by.
J82_PLATFORM_API void RegisterInterfaceCaller(const IID* iid, InterfaceCaller caller);
// Withdraws that registration, before the module its code lives in goes.
J82_PLATFORM_API void RevokeInterfaceCaller(const IID* iid, InterfaceCaller caller);

}  // namespace platform::com::typelib
