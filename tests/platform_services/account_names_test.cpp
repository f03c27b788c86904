// The user and computer names, and the user logged on in a terminal session.
#include <gtest/gtest.h>

#include "platform/base/last_error.h"
#include "platform/base/win_errors.h"
#include "platform/services/account_names.h"
#include "platform/services/console_session.h"

namespace {

// Returns the user name the terminal session API reports. A call that gives no answer yields a
// marker text, so it cannot be confused with a session whose user name is empty.
std::u16string SessionUser(DWORD session)
{
    LPWSTR answer = nullptr;
    DWORD bytes = 0;
    EXPECT_TRUE(WTSQuerySessionInformationW(WTS_CURRENT_SERVER_HANDLE, session, WTSUserName, &answer, &bytes));
    if (answer == nullptr) return u"<none>";
    std::u16string name(answer);
    // The size is in bytes and includes the terminator: 18 for the 8 characters of "Operator".
    EXPECT_EQ(bytes, (name.size() + 1) * sizeof(WCHAR));
    WTSFreeMemory(answer);
    return name;
}

TEST(AccountNames, UserNameFollowsTheBufferRulesOfTheSystem)
{
    DWORD size = 0;
    // A null buffer with size 0 asks for the size needed, which comes back with the terminator
    // counted.
    EXPECT_FALSE(GetUserNameW(nullptr, &size));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    const std::u16string expected = platform::ProcessUserName();
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(size, expected.size() + 1);

    // Exactly the size asked for, so an off-by-one in either call would show.
    std::u16string buffer(size, u'x');
    EXPECT_TRUE(GetUserNameW(buffer.data(), &size));
    EXPECT_EQ(size, expected.size() + 1);  // with the terminator
    EXPECT_EQ(std::u16string(buffer.c_str()), expected);
}

TEST(AccountNames, ComputerNameIsUpperCaseWithinFifteenCharacters)
{
    WCHAR buffer[MAX_COMPUTERNAME_LENGTH + 1] = {};
    DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
    ASSERT_TRUE(GetComputerNameW(buffer, &size));
    const std::u16string name(buffer);
    EXPECT_EQ(size, name.size());  // without the terminator
    EXPECT_LE(name.size(), MAX_COMPUTERNAME_LENGTH);
    for (char16_t c : name) EXPECT_FALSE(c >= u'a' && c <= u'z');

    // The buffer is large enough, but the call is told it has room for one character. On this
    // failure the size needed includes the terminator, unlike the length returned on success.
    DWORD tooSmall = 1;
    EXPECT_FALSE(GetComputerNameW(buffer, &tooSmall));
    EXPECT_EQ(GetLastError(), ERROR_BUFFER_OVERFLOW);
    EXPECT_EQ(tooSmall, name.size() + 1);
}

TEST(AccountNames, SessionUserIsTheProcessUserUntilATestSetsIt)
{
    EXPECT_EQ(SessionUser(1), platform::ProcessUserName());
    EXPECT_EQ(SessionUser(2), u"");
    ASSERT_TRUE(platform::SetSessionUserName(2, u"Operator"));
    EXPECT_EQ(SessionUser(2), u"Operator");
    // An empty name counts as set, so session 1 does not fall back to the process user.
    ASSERT_TRUE(platform::SetSessionUserName(1, u""));
    EXPECT_EQ(SessionUser(1), u"");

    LPWSTR answer = nullptr;
    DWORD bytes = 0;
    EXPECT_FALSE(
        WTSQuerySessionInformationW(WTS_CURRENT_SERVER_HANDLE, 1, static_cast<WTS_INFO_CLASS>(4), &answer, &bytes));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

}  // namespace
