#pragma once

// Security descriptors in the absolute Windows form, as callers build them
// for the security attributes of the objects they create: typically one
// whose access list is null (everyone has every right). Kernel objects of
// the stand-in accept any descriptor and apply none.
#include "platform/base/export.h"
#include "platform/base/win_types.h"
#include "platform/services/access_control.h"
#include "platform/services/security_ids.h"

using SECURITY_DESCRIPTOR_CONTROL = WORD;
using PSECURITY_DESCRIPTOR = void*;

struct SECURITY_DESCRIPTOR {
    BYTE Revision;
    BYTE Sbz1;
    SECURITY_DESCRIPTOR_CONTROL Control;
    PSID Owner;
    PSID Group;
    PACL Sacl;
    PACL Dacl;
};
static_assert(sizeof(SECURITY_DESCRIPTOR) == (sizeof(void*) == 8 ? 40 : 20),
              "SECURITY_DESCRIPTOR has the Windows layout of the build's bitness");

constexpr DWORD SECURITY_DESCRIPTOR_REVISION = 1;
constexpr DWORD SECURITY_DESCRIPTOR_MIN_LENGTH = sizeof(SECURITY_DESCRIPTOR);
constexpr SECURITY_DESCRIPTOR_CONTROL SE_DACL_PRESENT = 0x0004;
constexpr SECURITY_DESCRIPTOR_CONTROL SE_DACL_DEFAULTED = 0x0008;
constexpr SECURITY_DESCRIPTOR_CONTROL SE_SELF_RELATIVE = 0x8000;

extern "C" {
// An empty descriptor: no owner, group or lists. ERROR_UNKNOWN_REVISION
// unless revision is SECURITY_DESCRIPTOR_REVISION.
J82_PLATFORM_API BOOL InitializeSecurityDescriptor(PSECURITY_DESCRIPTOR descriptor, DWORD revision);
// present with a null dacl: a null list, which grants everyone every right.
J82_PLATFORM_API BOOL SetSecurityDescriptorDacl(PSECURITY_DESCRIPTOR descriptor, BOOL daclPresent, PACL dacl,
                                                BOOL daclDefaulted);
}
