#pragma once

// Security descriptors in the absolute Windows form, as callers build them
// for the security attributes of the objects they create: typically one
// whose access list is null (everyone has every right). Named kernel
// objects apply the access list (platform/sync/object_namespace.h).
#include "platform/base/export.h"
#include "platform/base/win_types.h"
#include "platform/security/access_control.h"
#include "platform/security/security_ids.h"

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
constexpr SECURITY_DESCRIPTOR_CONTROL SE_OWNER_DEFAULTED = 0x0001;
constexpr SECURITY_DESCRIPTOR_CONTROL SE_GROUP_DEFAULTED = 0x0002;
constexpr SECURITY_DESCRIPTOR_CONTROL SE_SACL_PRESENT = 0x0010;
constexpr SECURITY_DESCRIPTOR_CONTROL SE_SELF_RELATIVE = 0x8000;

// The self-relative form: the header below (little-endian), then the
// system list, the access list, the owner and the group, each where its
// offset from the descriptor's first byte says (0: none).
//     Revision (1), Sbz1 (1), Control (2), OffsetOwner (4), OffsetGroup (4),
//     OffsetSacl (4), OffsetDacl (4)
constexpr DWORD kSelfRelativeHeaderSize = 20;

extern "C" {
// An empty descriptor: no owner, group or lists. ERROR_UNKNOWN_REVISION
// unless revision is SECURITY_DESCRIPTOR_REVISION.
J82_PLATFORM_API BOOL InitializeSecurityDescriptor(PSECURITY_DESCRIPTOR descriptor, DWORD revision);
// present with a null dacl: a null list, which grants everyone every right.
J82_PLATFORM_API BOOL SetSecurityDescriptorDacl(PSECURITY_DESCRIPTOR descriptor, BOOL daclPresent, PACL dacl,
                                                BOOL daclDefaulted);
// The owner or primary group of an absolute descriptor (the SID is
// referred to, not copied); null removes it.
J82_PLATFORM_API BOOL SetSecurityDescriptorOwner(PSECURITY_DESCRIPTOR descriptor, PSID owner, BOOL ownerDefaulted);
J82_PLATFORM_API BOOL SetSecurityDescriptorGroup(PSECURITY_DESCRIPTOR descriptor, PSID group, BOOL groupDefaulted);
// The absolute descriptor in the self-relative form. With a buffer too
// short (or none): ERROR_INSUFFICIENT_BUFFER and the size needed in
// bufferLength. An owner, group or list that is not valid:
// ERROR_INVALID_SECURITY_DESCR.
J82_PLATFORM_API BOOL MakeSelfRelativeSD(PSECURITY_DESCRIPTOR absolute, PSECURITY_DESCRIPTOR selfRelative,
                                         LPDWORD bufferLength);
// The bytes of a self-relative descriptor, 0 when it is not one.
J82_PLATFORM_API DWORD GetSecurityDescriptorLength(PSECURITY_DESCRIPTOR descriptor);
}
