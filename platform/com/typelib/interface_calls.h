#pragma once

// Internal: the calls Invoke makes on an interface's methods. The stand-in
// makes a method call only through a caller written for its interface (one
// per supplied interface), which calls the method with its own types.
#include <cstddef>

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

}  // namespace platform::com::typelib
