/*
 * Models Windows access tokens within one process: the user, the groups, the privileges and the
 * elevation. A token handle leads to a TokenObject, which shares a TokenState with other handles
 * on the same token, so a privilege changed through one shows in all. ImpersonateSelf gives the
 * calling thread a separate copy, which then takes precedence where the caller's identity is asked
 * for. The account kind, taken from the effective user id or an override, decides the starting
 * privileges and the groups. g_lock guards the states and overrides, and must be free before
 * calling anything that takes it, such as OpenProcessToken or CurrentTokenAccount.
 */
#include "platform/services/tokens.h"

#include <unistd.h>

#include <cstddef>
#include <cstring>
#include <map>
#include <vector>

#include "platform/base/failure_injection.h"
#include "platform/base/last_error.h"
#include "platform/base/mutex.h"
#include "platform/base/process_info.h"
#include "platform/base/user_identity.h"
#include "platform/base/wide_string.h"
#include "platform/base/win_errors.h"
#include "platform/files/processes.h"
#include "platform/security/caller_identity.h"
#include "platform/security/security_ids.h"
#include "platform/sync/handle_table.h"

namespace {

// A privilege's name and the low part of its LUID; the high part is 0 throughout.
struct Privilege {
    const char16_t* name;
    DWORD luid;
};

// The numbers are also the keys of the two default maps below, so they must stay in step. A name
// listed here need not be held: SeTcbPrivilege resolves to 7, yet an administrator's token has no
// entry 7, so enabling it ends in ERROR_NOT_ALL_ASSIGNED.
const Privilege kPrivileges[] = {
    {u"SeCreateTokenPrivilege", 2},
    {u"SeAssignPrimaryTokenPrivilege", 3},
    {u"SeLockMemoryPrivilege", 4},
    {u"SeIncreaseQuotaPrivilege", 5},
    {u"SeMachineAccountPrivilege", 6},
    {u"SeTcbPrivilege", 7},
    {u"SeSecurityPrivilege", 8},
    {u"SeTakeOwnershipPrivilege", 9},
    {u"SeLoadDriverPrivilege", 10},
    {u"SeSystemProfilePrivilege", 11},
    {u"SeSystemtimePrivilege", 12},
    {u"SeProfileSingleProcessPrivilege", 13},
    {u"SeIncreaseBasePriorityPrivilege", 14},
    {u"SeCreatePagefilePrivilege", 15},
    {u"SeCreatePermanentPrivilege", 16},
    {u"SeBackupPrivilege", 17},
    {u"SeRestorePrivilege", 18},
    {u"SeShutdownPrivilege", 19},
    {u"SeDebugPrivilege", 20},
    {u"SeAuditPrivilege", 21},
    {u"SeSystemEnvironmentPrivilege", 22},
    {u"SeChangeNotifyPrivilege", 23},
    {u"SeRemoteShutdownPrivilege", 24},
    {u"SeUndockPrivilege", 25},
    {u"SeSyncAgentPrivilege", 26},
    {u"SeEnableDelegationPrivilege", 27},
    {u"SeManageVolumePrivilege", 28},
    {u"SeImpersonatePrivilege", 29},
    {u"SeCreateGlobalPrivilege", 30},
    {u"SeTrustedCredManAccessPrivilege", 31},
    {u"SeRelabelPrivilege", 32},
    {u"SeIncreaseWorkingSetPrivilege", 33},
    {u"SeTimeZonePrivilege", 34},
    {u"SeCreateSymbolicLinkPrivilege", 35},
};

// What a token holds: privilege (LUID low part) to attributes.
struct TokenState {
    // Fixed when the state is made and reported for TokenElevation; the groups are derived from
    // account instead.
    bool elevated = false;
    platform::TokenAccount account = platform::TokenAccount::OrdinaryUser;
    // A missing key means the privilege is not held, while a key with attributes 0 means held but
    // disabled.
    std::map<DWORD, DWORD> privileges;
};

// An elevated administrator's privileges (the enabled ones by default), and
// an ordinary user's.
const std::map<DWORD, DWORD> kAdministrator = {
    {5, 0},
    {8, 0},
    {9, 0},
    {10, 0},
    {12, 0},
    {17, 0},
    {18, 0},
    {19, 0},
    {20, 0},
    {22, 0},
    {23, SE_PRIVILEGE_ENABLED | SE_PRIVILEGE_ENABLED_BY_DEFAULT},
    {25, 0},
    {28, 0},
    {29, SE_PRIVILEGE_ENABLED | SE_PRIVILEGE_ENABLED_BY_DEFAULT},
    {30, SE_PRIVILEGE_ENABLED | SE_PRIVILEGE_ENABLED_BY_DEFAULT},
    {33, 0},
    {34, 0},
    {35, 0},
};
const std::map<DWORD, DWORD> kOrdinaryUser = {
    {19, 0}, {23, SE_PRIVILEGE_ENABLED | SE_PRIVILEGE_ENABLED_BY_DEFAULT}, {25, 0}, {33, 0}, {34, 0},
};

// What a token handle refers to: the shared state and the access this handle was opened with. Two
// handles can share a state and still differ in access.
class TokenObject : public platform::sync::KernelObject {
public:
    TokenObject(std::shared_ptr<TokenState> state, DWORD access) : m_state(std::move(state)), m_access(access) {}
    // The reference leads into shared state, so callers hold g_lock for as long as they use it.
    TokenState& State() { return *m_state; }
    DWORD Access() const { return m_access; }

private:
    // Shared ownership keeps the state alive for open handles after the process token is replaced
    // or the thread reverts.
    std::shared_ptr<TokenState> m_state;
    DWORD m_access;
};

// Guards every token state and the test overrides of the account and the token user.
platform::Mutex g_lock;
// Empty means that the account follows the effective user id.
std::optional<platform::TokenAccount> g_accountOverride J82_GUARDED_BY(g_lock);
// Raw SID bytes, read at each query and not stored in a token, so a change also shows through
// handles that are already open.
std::optional<std::vector<BYTE>> g_tokenUserOverride J82_GUARDED_BY(g_lock);

// Call without g_lock held, since CurrentTokenAccount takes it.
std::shared_ptr<TokenState> MakeState()
{
    auto state = std::make_shared<TokenState>();
    state->account = platform::CurrentTokenAccount();
    state->elevated = state->account == platform::TokenAccount::ElevatedAdministrator;
    // A filtered administrator also gets the ordinary user's privileges; it differs from one only
    // in its groups.
    state->privileges = state->elevated ? kAdministrator : kOrdinaryUser;
    return state;
}

// Returns the slot itself, so that callers can fill or replace it; they must hold g_lock while
// they do.
std::shared_ptr<TokenState>& ProcessToken()
{
    static auto* token = new std::shared_ptr<TokenState>();
    return *token;
}

// The process's token, made at its first use. Its state is made outside the
// lock (making it reads the account under the lock); of two threads that
// make one at once, the first to store it wins.
std::shared_ptr<TokenState> SharedProcessToken()
{
    {
        platform::MutexLock lock(g_lock);
        if (ProcessToken()) return ProcessToken();
    }
    auto fresh = MakeState();
    platform::MutexLock lock(g_lock);
    if (!ProcessToken()) ProcessToken() = fresh;
    return ProcessToken();
}

// Null while the thread does not impersonate. The pointer belongs to one thread and needs no lock,
// but the state behind it does, because a handle from OpenThreadToken can be used on other
// threads.
thread_local std::shared_ptr<TokenState> t_threadToken;

// True tells the caller to fail at once, with the last error already set; false leaves the last
// error untouched.
bool Injected(platform::FailurePoint point)
{
    DWORD error = 0;
    if (!platform::TakeInjectedFailure(point, error)) return false;
    SetLastError(error);
    return true;
}

// Accepts the pseudo handle or a real handle whose process id is the caller's own.
bool IsSelfProcess(HANDLE process)
{
    if (process == platform::sync::CurrentProcessPseudoHandle()) return true;
    return GetProcessId(process) == GetCurrentProcessId();
}

// Case is ignored, so "sedebugprivilege" also gives 20. A null or unknown name gives nullopt.
std::optional<DWORD> LuidOf(const WCHAR* name)
{
    if (name == nullptr) return std::nullopt;
    const std::u16string_view wanted(name, platform::WideLength(name));
    for (const Privilege& p : kPrivileges) {
        if (platform::EqualNoCase(p.name, wanted)) return p.luid;
    }
    return std::nullopt;
}

// The groups of a token: Everyone and Users enabled, and Administrators
// enabled for an elevated administrator or held for deny only for one whose
// token is filtered.
std::vector<std::pair<std::vector<BYTE>, DWORD>> GroupsOf(const TokenState& state)
{
    constexpr DWORD kEnabled = SE_GROUP_MANDATORY | SE_GROUP_ENABLED_BY_DEFAULT | SE_GROUP_ENABLED;
    std::vector<std::pair<std::vector<BYTE>, DWORD>> groups;
    groups.emplace_back(platform::SidBytes(SECURITY_WORLD_SID_AUTHORITY, {SECURITY_WORLD_RID}), kEnabled);
    groups.emplace_back(
        platform::SidBytes(SECURITY_NT_AUTHORITY, {SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_USERS}), kEnabled);
    const auto admins =
        platform::SidBytes(SECURITY_NT_AUTHORITY, {SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS});
    if (state.account == platform::TokenAccount::ElevatedAdministrator) {
        groups.emplace_back(admins, kEnabled | SE_GROUP_OWNER);
    } else if (state.account == platform::TokenAccount::FilteredAdministrator) {
        // Held without the enabled bit, so CheckTokenMembership answers no and
        // CurrentCallerIdentity lists the group under denyOnly.
        groups.emplace_back(admins, SE_GROUP_USE_FOR_DENY_ONLY);
    }
    return groups;
}

// Fills one block: the count, the array of entries, then the SIDs packed behind it. With 8-byte
// pointers an ordinary user needs 8 + 2 * 16 bytes for the header and entries plus 12 + 16 for the
// SIDs of Everyone and Users, 68 in all. The entries hold absolute addresses into this buffer, so
// a plain copy of the block still points at the original.
BOOL WriteTokenGroups(TokenObject& object, LPVOID information, DWORD length, DWORD* returnLength)
{
    std::vector<std::pair<std::vector<BYTE>, DWORD>> groups;
    {
        platform::MutexLock lock(g_lock);
        groups = GroupsOf(object.State());
    }
    // offsetof leaves out the array that the struct itself declares; sizeof would count part of it
    // twice.
    const size_t entries = offsetof(TOKEN_GROUPS, Groups) + groups.size() * sizeof(SID_AND_ATTRIBUTES);
    size_t needed = entries;
    for (const auto& group : groups) needed += group.first.size();
    // Set before the size check, so a first call with a null buffer learns how much to allocate.
    if (returnLength != nullptr) *returnLength = static_cast<DWORD>(needed);
    if (information == nullptr || length < needed) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    auto* bytes = static_cast<BYTE*>(information);
    auto* list = static_cast<TOKEN_GROUPS*>(information);
    list->GroupCount = static_cast<DWORD>(groups.size());
    size_t at = entries;
    for (size_t i = 0; i < groups.size(); ++i) {
        std::memcpy(bytes + at, groups[i].first.data(), groups[i].first.size());
        SID_AND_ATTRIBUTES entry{bytes + at, groups[i].second};
        // Placed by byte offset, as the entries run past the array bound that the struct declares.
        std::memcpy(bytes + offsetof(TOKEN_GROUPS, Groups) + i * sizeof(SID_AND_ATTRIBUTES), &entry, sizeof entry);
        at += groups[i].first.size();
    }
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

}  // namespace

namespace platform::services {

// Uses the thread's token when it impersonates, else the process's. Deny-only groups are kept
// apart from the enabled ones because they may count against the caller but never in its favour.
CallerIdentity CurrentCallerIdentity()
{
    std::shared_ptr<TokenState> state = t_threadToken;
    // Must come before the lock below, since SharedProcessToken takes g_lock itself.
    if (!state) state = SharedProcessToken();
    CallerIdentity identity;
    platform::MutexLock lock(g_lock);
    // The user comes first, ahead of the groups. value_or evaluates its argument even when an
    // override is set, so CurrentUserSid always runs here under g_lock and must not take that
    // lock.
    identity.enabled.push_back(g_tokenUserOverride.value_or(CurrentUserSid()));
    for (auto& [sid, attributes] : GroupsOf(*state)) {
        if ((attributes & SE_GROUP_USE_FOR_DENY_ONLY) != 0) {
            identity.denyOnly.push_back(std::move(sid));
        } else if ((attributes & SE_GROUP_ENABLED) != 0) {
            identity.enabled.push_back(std::move(sid));
        }
    }
    return identity;
}

}  // namespace platform::services

namespace platform {

// Asks for the account and not for a token, so impersonation and privilege changes have no effect
// on the answer.
bool IsElevatedAdministrator() { return CurrentTokenAccount() == TokenAccount::ElevatedAdministrator; }

// The override wins; otherwise effective user id 0 counts as an elevated administrator and any
// other as an ordinary user. FilteredAdministrator is therefore reached only through an override.
TokenAccount CurrentTokenAccount()
{
    platform::MutexLock lock(g_lock);
    return g_accountOverride.value_or(geteuid() == 0 ? TokenAccount::ElevatedAdministrator
                                                     : TokenAccount::OrdinaryUser);
}

// nullopt restores the real user's SID. No new token is needed, because queries read the override
// each time.
void SetTokenUserOverride(std::optional<std::vector<BYTE>> sid)
{
    platform::MutexLock lock(g_lock);
    g_tokenUserOverride = std::move(sid);
}

// Replaces the process token instead of editing it: handles opened earlier and impersonating
// threads keep their old state, and privilege changes made so far are absent from the new token.
void SetTokenAccountOverride(std::optional<TokenAccount> account)
{
    {
        // The override has to be stored first, since MakeState reads it, and the lock released
        // again, since MakeState takes it.
        platform::MutexLock lock(g_lock);
        g_accountOverride = account;
    }
    auto fresh = MakeState();
    platform::MutexLock lock(g_lock);
    ProcessToken() = fresh;
}

// False selects an ordinary user, not a filtered administrator; nullopt removes the override.
void SetElevationOverride(std::optional<bool> elevated)
{
    if (!elevated) {
        SetTokenAccountOverride(std::nullopt);
        return;
    }
    SetTokenAccountOverride(*elevated ? TokenAccount::ElevatedAdministrator : TokenAccount::OrdinaryUser);
}

// Gives three answers: nullopt when the name is unknown, the token can't be had or the privilege
// is not held, false when it is held but disabled, true when enabled. On a fresh elevated token
// SeDebugPrivilege gives false and SeChangeNotifyPrivilege true; on an ordinary one
// SeDebugPrivilege gives nullopt. A null token means the process token, even while the thread
// impersonates.
std::optional<bool> PrivilegeEnabled(HANDLE token, const WCHAR* privilegeName)
{
    const auto luid = LuidOf(privilegeName);
    if (!luid) return std::nullopt;
    std::shared_ptr<TokenObject> object;
    if (token != nullptr) {
        object = sync::ObjectAs<TokenObject>(token);
        if (!object) return std::nullopt;
    }
    if (!object) {
        HANDLE processToken = nullptr;
        if (!OpenProcessToken(sync::CurrentProcessPseudoHandle(), TOKEN_QUERY, &processToken)) return std::nullopt;
        object = sync::ObjectAs<TokenObject>(processToken);
        // The handle was needed only to reach the object, which the shared pointer now keeps
        // alive.
        sync::RemoveHandle(processToken);
    }
    platform::MutexLock lock(g_lock);
    auto it = object->State().privileges.find(*luid);
    if (it == object->State().privileges.end()) return std::nullopt;
    return (it->second & SE_PRIVILEGE_ENABLED) != 0;
}

}  // namespace platform

// Each call makes a new TokenObject over the one process state, so handles are closed
// independently but see each other's privilege changes. The requested access is recorded as given
// and tested later, when the handle is used.
BOOL OpenProcessToken(HANDLE process, DWORD desiredAccess, HANDLE* token)
{
    if (Injected(platform::FailurePoint::OpenProcessToken)) return FALSE;
    if (token == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (!IsSelfProcess(process)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    *token = platform::sync::InsertHandle(std::make_shared<TokenObject>(SharedProcessToken(), desiredAccess));
    return TRUE;
}

// The unnamed argument is ignored. ERROR_NO_TOKEN also covers a thread that does not impersonate,
// which callers commonly take as the cue to open the process token instead.
BOOL OpenThreadToken(HANDLE thread, DWORD desiredAccess, BOOL, HANDLE* token)
{
    if (Injected(platform::FailurePoint::OpenThreadToken)) return FALSE;
    if (token == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Only the calling thread's own token is known here.
    if (thread != platform::sync::CurrentThreadPseudoHandle() || !t_threadToken) {
        SetLastError(ERROR_NO_TOKEN);
        return FALSE;
    }
    *token = platform::sync::InsertHandle(std::make_shared<TokenObject>(t_threadToken, desiredAccess));
    return TRUE;
}

// Gives the thread a copy of the process token, so privileges it then changes through
// OpenThreadToken stay its own. The level is ignored. A repeated call drops the earlier copy and
// starts again from the process token. A failure injected for OpenProcessToken makes this call
// fail too.
BOOL ImpersonateSelf(SECURITY_IMPERSONATION_LEVEL)
{
    if (Injected(platform::FailurePoint::ImpersonateSelf)) return FALSE;
    HANDLE processToken = nullptr;
    if (!OpenProcessToken(platform::sync::CurrentProcessPseudoHandle(), TOKEN_DUPLICATE, &processToken)) return FALSE;
    auto object = platform::sync::ObjectAs<TokenObject>(processToken);
    platform::sync::RemoveHandle(processToken);
    // Taken only now because OpenProcessToken locks g_lock itself; the copy needs it, as another
    // thread may be changing the map.
    platform::MutexLock lock(g_lock);
    t_threadToken = std::make_shared<TokenState>(object->State());
    return TRUE;
}

// Succeeds even when the thread has no token. Handles already opened on the old one keep its
// state.
BOOL RevertToSelf()
{
    t_threadToken.reset();
    return TRUE;
}

BOOL LookupPrivilegeValueW(LPCWSTR systemName, LPCWSTR name, PLUID luid)
{
    if (Injected(platform::FailurePoint::LookupPrivilegeValue)) return FALSE;
    if (luid == nullptr || name == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Only the local system is known, given as null or an empty name.
    if (systemName != nullptr && systemName[0] != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const auto found = LuidOf(name);
    if (!found) {
        SetLastError(ERROR_NO_SUCH_PRIVILEGE);
        return FALSE;
    }
    luid->LowPart = *found;
    luid->HighPart = 0;
    return TRUE;
}

// Changes privileges the token already holds and never adds one. TRUE can still mean that some
// were skipped, so callers must look for ERROR_NOT_ALL_ASSIGNED in the last error.
BOOL AdjustTokenPrivileges(HANDLE token, BOOL disableAllPrivileges, PTOKEN_PRIVILEGES newState, DWORD bufferLength,
                           PTOKEN_PRIVILEGES previousState, DWORD* returnLength)
{
    DWORD injected = 0;
    if (platform::TakeInjectedFailure(platform::FailurePoint::AdjustTokenPrivileges, injected)) {
        SetLastError(injected);
        // An injected ERROR_NOT_ALL_ASSIGNED returns TRUE, just as the real outcome does; in
        // either case the token is left unchanged.
        return injected == ERROR_NOT_ALL_ASSIGNED ? TRUE : FALSE;
    }
    auto object = platform::sync::ObjectAs<TokenObject>(token);
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // Asking for the previous state reads the token, so it needs TOKEN_QUERY on top.
    if ((object->Access() & TOKEN_ADJUST_PRIVILEGES) == 0 ||
        (previousState != nullptr && (object->Access() & TOKEN_QUERY) == 0)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (disableAllPrivileges == FALSE && newState == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    platform::MutexLock lock(g_lock);
    auto& held = object->State().privileges;
    // Serves both to find what changed and to undo everything if the caller's buffer is too small.
    std::map<DWORD, DWORD> before = held;
    bool notAll = false;
    if (disableAllPrivileges != FALSE) {
        // Only the enabled bit goes; a privilege enabled by default keeps its by-default bit.
        for (auto& [luid, attributes] : held) attributes &= ~SE_PRIVILEGE_ENABLED;
    } else {
        for (DWORD i = 0; i < newState->PrivilegeCount; ++i) {
            const LUID_AND_ATTRIBUTES& wanted = newState->Privileges[i];
            // Every LUID here has a high part of 0, so any other value counts as not held.
            auto it = wanted.Luid.HighPart == 0 ? held.find(wanted.Luid.LowPart) : held.end();
            if (it == held.end()) {
                // The remaining entries are still applied.
                notAll = true;
            } else if ((wanted.Attributes & SE_PRIVILEGE_REMOVED) != 0) {
                // Removal wins over enabling when both bits are set, and it is final for this
                // token: a later attempt to enable the privilege finds no entry.
                held.erase(it);
            } else if ((wanted.Attributes & SE_PRIVILEGE_ENABLED) != 0) {
                it->second |= SE_PRIVILEGE_ENABLED;
            } else {
                it->second &= ~SE_PRIVILEGE_ENABLED;
            }
        }
    }
    if (previousState != nullptr || returnLength != nullptr) {
        std::vector<LUID_AND_ATTRIBUTES> changed;
        for (const auto& [luid, attributes] : before) {
            auto now = held.find(luid);
            // Lists only privileges whose attributes differ, with their old values, so passing the
            // list back undoes enabling and disabling. Enabling one that was already enabled adds
            // nothing.
            if (now == held.end() || now->second != attributes) changed.push_back({{luid, 0}, attributes});
        }
        // 4 bytes for the count and 12 for each entry: one changed privilege needs 16, none needs
        // 4.
        const DWORD needed = static_cast<DWORD>(sizeof(DWORD) + changed.size() * sizeof(LUID_AND_ATTRIBUTES));
        if (returnLength != nullptr) *returnLength = needed;
        if (previousState != nullptr) {
            if (bufferLength < needed) {
                // A failed call must leave the token as it was.
                held = before;
                SetLastError(ERROR_INSUFFICIENT_BUFFER);
                return FALSE;
            }
            previousState->PrivilegeCount = static_cast<DWORD>(changed.size());
            for (size_t i = 0; i < changed.size(); ++i) previousState->Privileges[i] = changed[i];
        }
    }
    SetLastError(notAll ? ERROR_NOT_ALL_ASSIGNED : ERROR_SUCCESS);
    return TRUE;
}

namespace {

// A record holding a pointer to the SID that follows it in the buffer.
BOOL AnswerSidRecord(const std::vector<BYTE>& sid, size_t recordSize, size_t pointerOffset, LPVOID information,
                     DWORD length, DWORD* returnLength)
{
    // For the primary group, with 8-byte pointers, this is 8 bytes of record and 28 of SID, 36 in
    // all.
    const size_t needed = recordSize + sid.size();
    if (returnLength != nullptr) *returnLength = static_cast<DWORD>(needed);
    if (information == nullptr || length < needed) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    auto* bytes = static_cast<BYTE*>(information);
    // Also clears the fields that are not filled in, such as the attributes of TOKEN_USER.
    std::memset(bytes, 0, recordSize);
    std::memcpy(bytes + recordSize, sid.data(), sid.size());
    PSID pointer = bytes + recordSize;
    std::memcpy(bytes + pointerOffset, &pointer, sizeof pointer);
    return TRUE;
}

// Takes the five sub-authorities of the user's SID and puts 513 in place of the last, so the group
// shares the first four with the user. The token user override plays no part here.
std::vector<BYTE> PrimaryGroupSid()
{
    DWORD parts[5];
    platform::CurrentUserSidParts(parts);
    parts[4] = 513;
    return platform::SidBytes(SECURITY_NT_AUTHORITY, std::vector<DWORD>(parts, parts + 5));
}

}  // namespace

// The user and primary group come from the process's user whichever token is passed; the groups
// and elevation come from the token's own state. Other classes fail with ERROR_INVALID_PARAMETER.
BOOL GetTokenInformation(HANDLE token, TOKEN_INFORMATION_CLASS informationClass, LPVOID information, DWORD length,
                         DWORD* returnLength)
{
    auto object = platform::sync::ObjectAs<TokenObject>(token);
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (informationClass == TokenUser) {
        std::vector<BYTE> sid;
        {
            platform::MutexLock lock(g_lock);
            sid = g_tokenUserOverride.value_or(platform::CurrentUserSid());
        }
        return AnswerSidRecord(sid, sizeof(TOKEN_USER), offsetof(TOKEN_USER, User.Sid), information, length,
                               returnLength);
    }
    if (informationClass == TokenPrimaryGroup) {
        return AnswerSidRecord(PrimaryGroupSid(), sizeof(TOKEN_PRIMARY_GROUP),
                               offsetof(TOKEN_PRIMARY_GROUP, PrimaryGroup), information, length, returnLength);
    }
    if (informationClass == TokenGroups) return WriteTokenGroups(*object, information, length, returnLength);
    if (informationClass != TokenElevation) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (returnLength != nullptr) *returnLength = sizeof(TOKEN_ELEVATION);
    if (information == nullptr || length < sizeof(TOKEN_ELEVATION)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    platform::MutexLock lock(g_lock);
    TOKEN_ELEVATION elevation{object->State().elevated ? 1u : 0u};
    *static_cast<TOKEN_ELEVATION*>(information) = elevation;
    return TRUE;
}

// Compares the SID with the token's groups. A null token means the thread's token if it
// impersonates, else the process's. The answer is set to FALSE before the lookups, so a failure
// past the argument check leaves it so.
BOOL CheckTokenMembership(HANDLE token, void* sid, BOOL* isMember)
{
    if (isMember == nullptr || sid == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *isMember = FALSE;
    // The limit is the largest SID there can be: 8 bytes of header and 15 sub-authorities of 4,
    // which is 68.
    const std::vector<BYTE> wanted = platform::ReadSid(sid, 8 + 4 * SID_MAX_SUB_AUTHORITIES);
    if (wanted.empty()) {
        SetLastError(ERROR_INVALID_SID);
        return FALSE;
    }
    std::shared_ptr<TokenState> state;
    if (token != nullptr) {
        auto object = platform::sync::ObjectAs<TokenObject>(token);
        if (!object) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        platform::MutexLock lock(g_lock);
        // Copied so that the groups can be worked out after the lock is released.
        state = std::make_shared<TokenState>(object->State());
    } else if (t_threadToken) {
        platform::MutexLock lock(g_lock);
        state = std::make_shared<TokenState>(*t_threadToken);
    } else {
        HANDLE processToken = nullptr;
        if (!OpenProcessToken(platform::sync::CurrentProcessPseudoHandle(), TOKEN_QUERY, &processToken)) return FALSE;
        auto object = platform::sync::ObjectAs<TokenObject>(processToken);
        platform::sync::RemoveHandle(processToken);
        platform::MutexLock lock(g_lock);
        state = std::make_shared<TokenState>(object->State());
    }
    for (const auto& [group, attributes] : GroupsOf(*state)) {
        // An elevated administrator is thus a member of Administrators, while a filtered one, who
        // holds the group for deny only, is not.
        if (group == wanted && (attributes & SE_GROUP_ENABLED) != 0 && (attributes & SE_GROUP_USE_FOR_DENY_ONLY) == 0)
            *isMember = TRUE;
    }
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}
