#pragma once

// The security-attributes record that object-creating calls take. The
// stand-in keeps no access control on kernel objects: the descriptor is
// accepted and not applied.
#include "platform/base/win_types.h"

struct SECURITY_ATTRIBUTES {
    DWORD nLength;
    LPVOID lpSecurityDescriptor;
    BOOL bInheritHandle;
};
using LPSECURITY_ATTRIBUTES = SECURITY_ATTRIBUTES*;
using PSECURITY_ATTRIBUTES = SECURITY_ATTRIBUTES*;
