#pragma once

// Access tokens and privileges. The process token is that of the host
// user: an elevated administrator when the effective user id is 0 (a test
// may say otherwise), holding the privileges Windows gives an elevated
// administrator, else those of an ordinary user. ImpersonateSelf gives the
// calling thread a copy of it; RevertToSelf drops the copy.
#include <optional>
#include <vector>

#include "platform/base/export.h"
#include "platform/base/win_types.h"
#include "platform/security/security_ids.h"

struct LUID {
    DWORD LowPart;
    LONG HighPart;
};
using PLUID = LUID*;
static_assert(sizeof(LUID) == 8);

struct LUID_AND_ATTRIBUTES {
    LUID Luid;
    DWORD Attributes;
};
static_assert(sizeof(LUID_AND_ATTRIBUTES) == 12);

struct TOKEN_PRIVILEGES {
    DWORD PrivilegeCount;
    LUID_AND_ATTRIBUTES Privileges[1];
};
using PTOKEN_PRIVILEGES = TOKEN_PRIVILEGES*;
static_assert(sizeof(TOKEN_PRIVILEGES) == 16);

struct TOKEN_ELEVATION {
    DWORD TokenIsElevated;
};

struct SID_AND_ATTRIBUTES {
    PSID Sid;
    DWORD Attributes;
};
static_assert(sizeof(SID_AND_ATTRIBUTES) == (sizeof(void*) == 8 ? 16 : 8));

// TokenUser and TokenPrimaryGroup: the record, then the SID it points to
// in the same buffer.
struct TOKEN_USER {
    SID_AND_ATTRIBUTES User;
};
struct TOKEN_PRIMARY_GROUP {
    PSID PrimaryGroup;
};

// The group entries, then the SIDs they point at, in one buffer.
struct TOKEN_GROUPS {
    DWORD GroupCount;
    SID_AND_ATTRIBUTES Groups[1];
};
static_assert(sizeof(TOKEN_GROUPS) == (sizeof(void*) == 8 ? 24 : 12));

constexpr DWORD SE_GROUP_MANDATORY = 0x00000001;
constexpr DWORD SE_GROUP_ENABLED_BY_DEFAULT = 0x00000002;
constexpr DWORD SE_GROUP_ENABLED = 0x00000004;
constexpr DWORD SE_GROUP_OWNER = 0x00000008;
constexpr DWORD SE_GROUP_USE_FOR_DENY_ONLY = 0x00000010;

enum SECURITY_IMPERSONATION_LEVEL {
    SecurityAnonymous,
    SecurityIdentification,
    SecurityImpersonation,
    SecurityDelegation,
};

enum TOKEN_INFORMATION_CLASS {
    TokenUser = 1,
    TokenGroups,
    TokenPrivileges,
    TokenOwner,
    TokenPrimaryGroup,
    TokenDefaultDacl,
    TokenSource,
    TokenType,
    TokenImpersonationLevel,
    TokenStatistics,
    TokenRestrictedSids,
    TokenSessionId,
    TokenGroupsAndPrivileges,
    TokenSessionReference,
    TokenSandBoxInert,
    TokenAuditPolicy,
    TokenOrigin,
    TokenElevationType,
    TokenLinkedToken,
    TokenElevation,
};

constexpr DWORD SE_PRIVILEGE_ENABLED_BY_DEFAULT = 0x00000001;
constexpr DWORD SE_PRIVILEGE_ENABLED = 0x00000002;
constexpr DWORD SE_PRIVILEGE_REMOVED = 0x00000004;

constexpr DWORD TOKEN_ASSIGN_PRIMARY = 0x0001;
constexpr DWORD TOKEN_DUPLICATE = 0x0002;
constexpr DWORD TOKEN_IMPERSONATE = 0x0004;
constexpr DWORD TOKEN_QUERY = 0x0008;
constexpr DWORD TOKEN_QUERY_SOURCE = 0x0010;
constexpr DWORD TOKEN_ADJUST_PRIVILEGES = 0x0020;
constexpr DWORD TOKEN_ADJUST_GROUPS = 0x0040;
constexpr DWORD TOKEN_ADJUST_DEFAULT = 0x0080;
constexpr DWORD TOKEN_ALL_ACCESS = 0x000F01FF;

inline constexpr const WCHAR SE_DEBUG_NAME[] = u"SeDebugPrivilege";
inline constexpr const WCHAR SE_SHUTDOWN_NAME[] = u"SeShutdownPrivilege";
inline constexpr const WCHAR SE_BACKUP_NAME[] = u"SeBackupPrivilege";
inline constexpr const WCHAR SE_RESTORE_NAME[] = u"SeRestorePrivilege";

extern "C" {
J82_PLATFORM_API BOOL OpenProcessToken(HANDLE process, DWORD desiredAccess, HANDLE* token);
// ERROR_NO_TOKEN when the thread does not impersonate.
J82_PLATFORM_API BOOL OpenThreadToken(HANDLE thread, DWORD desiredAccess, BOOL openAsSelf, HANDLE* token);
J82_PLATFORM_API BOOL ImpersonateSelf(SECURITY_IMPERSONATION_LEVEL level);
J82_PLATFORM_API BOOL RevertToSelf();
// Only the local system (null or empty name); ERROR_NO_SUCH_PRIVILEGE for an
// unknown name.
J82_PLATFORM_API BOOL LookupPrivilegeValueW(LPCWSTR systemName, LPCWSTR name, PLUID luid);
// Succeeds with ERROR_NOT_ALL_ASSIGNED as last error when the token does not
// hold a privilege it was asked to change, as on Windows.
J82_PLATFORM_API BOOL AdjustTokenPrivileges(HANDLE token, BOOL disableAllPrivileges, PTOKEN_PRIVILEGES newState,
                                            DWORD bufferLength, PTOKEN_PRIVILEGES previousState, DWORD* returnLength);
// TokenUser (the host user's SID), TokenPrimaryGroup (the user's domain
// and the users' group, RID 513), TokenElevation and TokenGroups.
J82_PLATFORM_API BOOL GetTokenInformation(HANDLE token, TOKEN_INFORMATION_CLASS informationClass, LPVOID information,
                                          DWORD length, DWORD* returnLength);
// Whether the SID is an enabled group of the token (a null token: the
// thread's token, else the process's); deny-only groups do not count.
J82_PLATFORM_API BOOL CheckTokenMembership(HANDLE token, void* sid, BOOL* isMember);
}

namespace platform {

// Who the host user is to the tokens: an ordinary user (only Everyone and
// Users), an administrator whose token User Account Control has filtered
// (Administrators held for deny only, not elevated), or an elevated
// administrator (Administrators enabled).
enum class TokenAccount { OrdinaryUser, FilteredAdministrator, ElevatedAdministrator };

// True when the host user counts as an elevated administrator.
J82_PLATFORM_API bool IsElevatedAdministrator();
// The host user's account: an elevated administrator when the effective
// user id is 0, else an ordinary user, unless a test says otherwise.
J82_PLATFORM_API TokenAccount CurrentTokenAccount();
// Test hook: the account the tokens are made for (nothing: the host's);
// the process token starts afresh.
J82_PLATFORM_API void SetTokenAccountOverride(std::optional<TokenAccount> account);
// Test hook: pretends to be (or not to be) an elevated administrator;
// nothing gives the host's answer back. The process token starts afresh.
J82_PLATFORM_API void SetElevationOverride(std::optional<bool> elevated);
// Test hook: the bytes TokenUser answers in this process (also bytes that
// are no SID); nothing gives the user's own back.
J82_PLATFORM_API void SetTokenUserOverride(std::optional<std::vector<BYTE>> sid);
// Test hook: whether the privilege is enabled in the token (the process
// token when token is null); nothing when the token does not hold it.
J82_PLATFORM_API std::optional<bool> PrivilegeEnabled(HANDLE token, const WCHAR* privilegeName);

}  // namespace platform
