// The console user's name: the console session's user, else the thread's
// user, with no console at all the thread's user too.
#include <gtest/gtest.h>

#include "driver/common/console_user_name.h"
#include "platform/services/account_names.h"
#include "platform/services/console_session.h"

namespace {

TEST(ConsoleUserName, ComesFromTheConsoleSessionThenFromTheThread)
{
    const std::u16string threadUser = platform::ProcessUserName();
    ASSERT_FALSE(threadUser.empty());

    struct Case {
        DWORD console;
        const char16_t* sessionUser;  // null: leave the session as it is
        std::u16string expected;
    };
    const Case cases[] = {
        {1, nullptr, threadUser},                            // the default session's user
        {2, u"Operator", u"Operator"},                       // another console session with its user
        {3, u"", threadUser},                                // nobody logged on at the console
        {platform::kNoConsoleSession, nullptr, threadUser},  // no console session
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(platform::SetActiveConsoleSession(c.console));
        if (c.sessionUser != nullptr) {
            ASSERT_TRUE(platform::SetSessionUserName(c.console, c.sessionUser));
        }
        EXPECT_EQ(GetConsoleUserName(), c.expected) << "console session " << c.console;
    }
}

}  // namespace
