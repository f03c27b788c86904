#pragma once

// Security identifiers in the Windows layout: revision 1, the number of
// sub-authorities, the 48-bit identifier authority (big-endian), then the
// sub-authorities as 32-bit little-endian numbers.
#include <string>
#include <vector>

#include "platform/base/export.h"
#include "platform/base/win_types.h"

struct SID_IDENTIFIER_AUTHORITY {
    BYTE Value[6];
};
using PSID_IDENTIFIER_AUTHORITY = SID_IDENTIFIER_AUTHORITY*;
using PSID = void*;

inline constexpr SID_IDENTIFIER_AUTHORITY SECURITY_WORLD_SID_AUTHORITY = {{0, 0, 0, 0, 0, 1}};
inline constexpr SID_IDENTIFIER_AUTHORITY SECURITY_NT_AUTHORITY = {{0, 0, 0, 0, 0, 5}};

constexpr DWORD SECURITY_WORLD_RID = 0;
constexpr DWORD SECURITY_LOCAL_SYSTEM_RID = 18;
constexpr DWORD SECURITY_BUILTIN_DOMAIN_RID = 32;
constexpr DWORD DOMAIN_ALIAS_RID_ADMINS = 544;
constexpr DWORD DOMAIN_ALIAS_RID_USERS = 545;
constexpr BYTE SID_MAX_SUB_AUTHORITIES = 15;

extern "C" {
J82_PLATFORM_API BOOL AllocateAndInitializeSid(const SID_IDENTIFIER_AUTHORITY* authority, BYTE subAuthorityCount,
                                               DWORD subAuthority0, DWORD subAuthority1, DWORD subAuthority2,
                                               DWORD subAuthority3, DWORD subAuthority4, DWORD subAuthority5,
                                               DWORD subAuthority6, DWORD subAuthority7, PSID* sid);
J82_PLATFORM_API PVOID FreeSid(PSID sid);
J82_PLATFORM_API BOOL IsValidSid(PSID sid);
J82_PLATFORM_API DWORD GetLengthSid(PSID sid);
J82_PLATFORM_API BOOL EqualSid(PSID first, PSID second);
J82_PLATFORM_API BOOL CopySid(DWORD destinationLength, PSID destination, PSID source);
}

namespace platform {

// The bytes of a SID.
J82_PLATFORM_API std::vector<BYTE> SidBytes(const SID_IDENTIFIER_AUTHORITY& authority,
                                            const std::vector<DWORD>& subAuthorities);
// The bytes of the SID at sid, read within at most available bytes; empty
// when they do not hold a valid SID.
J82_PLATFORM_API std::vector<BYTE> ReadSid(const void* sid, size_t available);
// "S-1-5-32-545" for SID bytes; empty when they are not valid.
J82_PLATFORM_API std::u16string SidText(const std::vector<BYTE>& sid);
// The current user's SID bytes.
J82_PLATFORM_API std::vector<BYTE> CurrentUserSid();

}  // namespace platform
