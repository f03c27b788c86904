/*
 * Checks the token functions under simulated accounts: privilege lookup and adjustment,
 * impersonation, group membership and elevation. Overrides in the platform layer decide whether
 * the process counts as an administrator, and tokens are opened after the override is set.
 * Overrides and injected failures are state outside the tests, so they are cleared again for the
 * tests that follow. Several checks turn on the difference between a call that fails and one that
 * succeeds but reports through the last error that not everything was done.
 */
#include <gtest/gtest.h>

#include <optional>
#include <thread>
#include <vector>

#include "platform/services/services.h"
#include "platform/sync/sync.h"
#include "platform/windows.h"

namespace {

// Gives the tests two shorthands for privileges and removes the elevation override after each
// test, also when an assertion ended it early.
class Tokens : public testing::Test {
protected:
    void TearDown() override { platform::SetElevationOverride(std::nullopt); }

    static LUID Privilege(const WCHAR* name)
    {
        LUID luid{};
        EXPECT_TRUE(LookupPrivilegeValueW(nullptr, name, &luid));
        return luid;
    }
    // Returns the call's own result, which is TRUE even when the token does not hold the
    // privilege. Callers tell the two apart with GetLastError, so nothing that could change it may
    // come between.
    static BOOL Adjust(HANDLE token, LUID luid, DWORD attributes)
    {
        TOKEN_PRIVILEGES wanted{1, {{luid, attributes}}};
        return AdjustTokenPrivileges(token, FALSE, &wanted, sizeof wanted, nullptr, nullptr);
    }
};

TEST_F(Tokens, PrivilegeNamesHaveTheWindowsValues)
{
    EXPECT_EQ(Privilege(SE_DEBUG_NAME).LowPart, 20u);
    // The lower-case spelling must find SeShutdownPrivilege, so privilege names ignore case.
    EXPECT_EQ(Privilege(u"seshutdownprivilege").LowPart, 19u);
    LUID luid{};
    EXPECT_FALSE(LookupPrivilegeValueW(nullptr, u"SeNoSuchPrivilege", &luid));
    EXPECT_EQ(GetLastError(), ERROR_NO_SUCH_PRIVILEGE);
}

TEST_F(Tokens, AnAdministratorHoldsTheDebugPrivilegeAnOrdinaryUserDoesNot)
{
    // enabledAfter has three outcomes: true for held and enabled, false for held but disabled, and
    // no value when the token does not hold the privilege.
    struct Case {
        bool elevated;
        DWORD lastError;
        std::optional<bool> enabledAfter;
    };
    for (const Case& c : {Case{true, ERROR_SUCCESS, true}, Case{false, ERROR_NOT_ALL_ASSIGNED, std::nullopt}}) {
        platform::SetElevationOverride(c.elevated);
        HANDLE token = nullptr;
        ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token));
        TOKEN_ELEVATION elevation{};
        DWORD length = 0;
        ASSERT_TRUE(GetTokenInformation(token, TokenElevation, &elevation, sizeof elevation, &length));
        EXPECT_EQ(elevation.TokenIsElevated != 0, c.elevated);
        // An administrator's token holds the debug privilege but starts with it disabled, so it
        // has to be enabled before it has effect; an ordinary user's token lacks it.
        const std::optional<bool> heldDisabled = c.elevated ? std::optional<bool>(false) : std::nullopt;
        EXPECT_EQ(platform::PrivilegeEnabled(token, SE_DEBUG_NAME), heldDisabled);

        // Plants an unrelated code. A successful adjustment is expected to leave ERROR_SUCCESS,
        // which a run that never touched the last error would not show.
        SetLastError(1234);
        EXPECT_TRUE(Adjust(token, Privilege(SE_DEBUG_NAME), SE_PRIVILEGE_ENABLED));  // succeeds either way
        EXPECT_EQ(GetLastError(), c.lastError);
        EXPECT_EQ(platform::PrivilegeEnabled(token, SE_DEBUG_NAME), c.enabledAfter);
        CloseHandle(token);
    }
}

TEST_F(Tokens, AdjustingNeedsTheRightAndReportsThePreviousState)
{
    platform::SetElevationOverride(true);
    HANDLE readOnly = nullptr;
    // Opened without TOKEN_ADJUST_PRIVILEGES, so the adjustment fails for lack of the right
    // although the user is an administrator and holds the privilege.
    ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &readOnly));
    EXPECT_FALSE(Adjust(readOnly, Privilege(SE_DEBUG_NAME), SE_PRIVILEGE_ENABLED));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    CloseHandle(readOnly);

    HANDLE token = nullptr;
    ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token));
    TOKEN_PRIVILEGES wanted{1, {{Privilege(SE_DEBUG_NAME), SE_PRIVILEGE_ENABLED}}};
    // Has room for exactly one entry, which is enough because one privilege is changed. The
    // reported length is then the size of the whole structure.
    TOKEN_PRIVILEGES previous{};
    DWORD length = 0;
    ASSERT_TRUE(AdjustTokenPrivileges(token, FALSE, &wanted, sizeof wanted, &previous, &length));
    EXPECT_EQ(length, sizeof(TOKEN_PRIVILEGES));
    ASSERT_EQ(previous.PrivilegeCount, 1u);
    EXPECT_EQ(previous.Privileges[0].Luid.LowPart, 20u);
    // Zero attributes mean the privilege was held but not enabled, the state before this call and
    // not the one just requested.
    EXPECT_EQ(previous.Privileges[0].Attributes, 0u);
    // The saved state is passed back as the wanted one. The size argument describes the buffer for
    // the previous state, which is null here, so 0 is right.
    ASSERT_TRUE(AdjustTokenPrivileges(token, FALSE, &previous, 0, nullptr, nullptr));  // back as it was
    EXPECT_EQ(platform::PrivilegeEnabled(token, SE_DEBUG_NAME), std::optional<bool>(false));
    CloseHandle(token);
}

TEST_F(Tokens, ImpersonationGivesTheThreadItsOwnCopy)
{
    platform::SetElevationOverride(true);
    HANDLE token = nullptr;
    // A thread has no token of its own until it impersonates, hence ERROR_NO_TOKEN and not an
    // access error.
    EXPECT_FALSE(OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, FALSE, &token));
    EXPECT_EQ(GetLastError(), ERROR_NO_TOKEN);
    ASSERT_TRUE(ImpersonateSelf(SecurityImpersonation));
    ASSERT_TRUE(OpenThreadToken(GetCurrentThread(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, FALSE, &token));
    EXPECT_TRUE(Adjust(token, Privilege(SE_DEBUG_NAME), SE_PRIVILEGE_ENABLED));
    EXPECT_EQ(platform::PrivilegeEnabled(token, SE_DEBUG_NAME), std::optional<bool>(true));
    // The query without a token still finds the privilege disabled, so enabling it in the thread's
    // copy did not reach beyond that copy.
    EXPECT_EQ(platform::PrivilegeEnabled(nullptr, SE_DEBUG_NAME), std::optional<bool>(false));

    // Starts as true so that the check fails unless the other thread ran and stored its result.
    // The join makes the value ready to read.
    bool otherThreadHasOne = true;
    std::thread([&] {
        HANDLE t = nullptr;
        otherThreadHasOne = OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, FALSE, &t) != FALSE;
    }).join();
    EXPECT_FALSE(otherThreadHasOne);

    CloseHandle(token);
    // Ends the impersonation. The thread's token is gone again, so the same open that worked above
    // now fails.
    ASSERT_TRUE(RevertToSelf());
    EXPECT_FALSE(OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, FALSE, &token));
}

TEST_F(Tokens, InjectedFailures)
{
    HANDLE token = nullptr;
    // The last argument limits the failure to one call: the first open fails with the given code
    // and the next one succeeds without anything being reset.
    platform::InjectFailure(platform::FailurePoint::OpenProcessToken, ERROR_ACCESS_DENIED, 1);
    EXPECT_FALSE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_ALL_ACCESS, &token));
    // ERROR_NOT_ALL_ASSIGNED is injected as a partial success: the call returns TRUE and only the
    // last error tells. ERROR_INVALID_HANDLE further down makes the call itself return FALSE.
    platform::InjectFailure(platform::FailurePoint::AdjustTokenPrivileges, ERROR_NOT_ALL_ASSIGNED, 1);
    EXPECT_TRUE(Adjust(token, Privilege(SE_DEBUG_NAME), SE_PRIVILEGE_ENABLED));
    EXPECT_EQ(GetLastError(), ERROR_NOT_ALL_ASSIGNED);
    platform::InjectFailure(platform::FailurePoint::AdjustTokenPrivileges, ERROR_INVALID_HANDLE, 1);
    EXPECT_FALSE(Adjust(token, Privilege(SE_DEBUG_NAME), SE_PRIVILEGE_ENABLED));
    CloseHandle(token);
    // Leaves no injected failure behind for later tests in the same process.
    platform::ClearInjectedFailures();
}

}  // namespace

namespace {

// The Administrators group of a token's group list: its attributes, or
// nothing when the token does not list it.
std::optional<DWORD> AdministratorsEntry(HANDLE token)
{
    // Asks for the size first; this call has to fail with ERROR_INSUFFICIENT_BUFFER while filling
    // in needed.
    DWORD needed = 0;
    EXPECT_FALSE(GetTokenInformation(token, TokenGroups, nullptr, 0, &needed));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    std::vector<BYTE> buffer(needed);
    EXPECT_TRUE(GetTokenInformation(token, TokenGroups, buffer.data(), needed, &needed));
    const std::vector<BYTE> admins =
        platform::SidBytes(SECURITY_NT_AUTHORITY, {SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS});
    const auto* groups = reinterpret_cast<const TOKEN_GROUPS*>(buffer.data());
    EXPECT_GE(groups->GroupCount, 2u);  // Everyone and Users at least
    for (DWORD i = 0; i < groups->GroupCount; ++i) {
        // The second argument is the number of bytes from this SID to the end of the buffer, which
        // bounds the read. With a 100-byte buffer and a SID at offset 60 it is 40.
        if (platform::ReadSid(groups->Groups[i].Sid, buffer.data() + buffer.size() -
                                                         static_cast<const BYTE*>(groups->Groups[i].Sid)) == admins) {
            return groups->Groups[i].Attributes;
        }
    }
    return std::nullopt;
}

TEST(TokenAccounts, TheThreeKindsOfUserHoldTheAdministratorsGroupDifferently)
{
    // What one kind of account must show: whether the group is listed in the token, whether it
    // counts as membership, and whether the token is elevated. The filtered administrator is the
    // case where listed and member differ.
    struct Case {
        platform::TokenAccount account;
        bool listed;
        bool member;
        bool elevated;
    };
    const Case cases[] = {
        {platform::TokenAccount::OrdinaryUser, false, false, false},
        {platform::TokenAccount::FilteredAdministrator, true, false, false},
        {platform::TokenAccount::ElevatedAdministrator, true, true, true},
    };
    PSID admins = nullptr;
    // Only the first 2 sub-authorities count; the six zeros fill the fixed parameter list. The SID
    // is allocated by the call and released with FreeSid at the end.
    ASSERT_TRUE(AllocateAndInitializeSid(&SECURITY_NT_AUTHORITY, 2, SECURITY_BUILTIN_DOMAIN_RID,
                                         DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0, 0, &admins));
    for (const Case& c : cases) {
        platform::SetTokenAccountOverride(c.account);
        HANDLE token = nullptr;
        ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token));
        const std::optional<DWORD> entry = AdministratorsEntry(token);
        EXPECT_EQ(entry.has_value(), c.listed) << static_cast<int>(c.account);
        if (entry) {
            // A listed group grants membership only without the deny-only flag. For the filtered
            // administrator the flag is set and member is false, so both sides are true; for the
            // elevated one both are false.
            EXPECT_EQ((*entry & SE_GROUP_USE_FOR_DENY_ONLY) != 0, !c.member);
        }
        // Starts as TRUE, so the FALSE expected for the first two accounts must have been written
        // by the call.
        BOOL member = TRUE;
        ASSERT_TRUE(CheckTokenMembership(nullptr, admins, &member));
        EXPECT_EQ(member != FALSE, c.member);
        // The answer for the token just opened must match the one given without a token.
        ASSERT_TRUE(CheckTokenMembership(token, admins, &member));
        EXPECT_EQ(member != FALSE, c.member);
        TOKEN_ELEVATION elevation{};
        DWORD size = 0;
        ASSERT_TRUE(GetTokenInformation(token, TokenElevation, &elevation, sizeof elevation, &size));
        EXPECT_EQ(elevation.TokenIsElevated != 0, c.elevated);
        EXPECT_EQ(platform::IsElevatedAdministrator(), c.elevated);
        CloseHandle(token);
    }
    // This test has no fixture to clean up after it, so it removes the account override itself.
    platform::SetTokenAccountOverride(std::nullopt);
    FreeSid(admins);
}

}  // namespace
