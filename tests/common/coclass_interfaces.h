#pragma once

// A class's entry in a type library, checked against the interfaces it is
// to list: in order, each one's identifier and its implementation flags
// (default, source), and the type flags every one of them must carry.
#include <span>

#include "platform/com/type_info.h"

namespace j82test {

struct ImplementedInterface {
    const IID* iid;
    INT flags;  // IMPLTYPEFLAG_*
};

// Adds a failure for every entry that differs; requiredTypeFlags 0 checks
// no type flags.
void ExpectImplementedInterfaces(ITypeInfo* coclass, std::span<const ImplementedInterface> expected,
                                 WORD requiredTypeFlags = 0);

}  // namespace j82test
