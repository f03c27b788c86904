#pragma once

// The security-attributes record that object-creating calls take. Named
// kernel objects keep the access list of its descriptor
// (platform/sync/object_namespace.h); other objects accept it unapplied.
#include "platform/base/win_types.h"

struct SECURITY_ATTRIBUTES {
    DWORD nLength;
    LPVOID lpSecurityDescriptor;
    BOOL bInheritHandle;
};
using LPSECURITY_ATTRIBUTES = SECURITY_ATTRIBUTES*;
using PSECURITY_ATTRIBUTES = SECURITY_ATTRIBUTES*;
