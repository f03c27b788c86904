/*
 * Checks the environment table that the Win32 calls read and write in place of the process's real
 * environment. The table starts as a copy of the real variables, with PATH rewritten to Windows
 * form. The fixture resets it before and after each test, so changes made by one don't reach the
 * next. Names are looked up whatever their case.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/files/files.h"
#include "platform/windows.h"

namespace {

class Environment : public testing::Test {
protected:
    void SetUp() override { platform::ResetEnvironment(); }
    void TearDown() override { platform::ResetEnvironment(); }

    static std::u16string Get(const char16_t* name)
    {
        WCHAR buffer[8192];
        const DWORD n = GetEnvironmentVariableW(name, buffer, 8192);
        return n == 0 || n >= 8192 ? u"<none>" : std::u16string(buffer, n);
    }
};

TEST_F(Environment, IsSeededFromTheRealOneWithPathInWindowsForm)
{
    const char* real = std::getenv("PATH");
    ASSERT_NE(real, nullptr);
    std::u16string expected = platform::Widen(real);
    // Turns the host's separators into those of Windows: /usr/bin:/bin becomes /usr/bin;/bin.
    for (auto& c : expected) {
        if (c == u':') c = u';';
    }
    EXPECT_EQ(Get(u"Path"), expected);
    EXPECT_EQ(Get(u"PATH"), expected);
    EXPECT_EQ(Get(u"j82_sysroot"), platform::Widen(std::getenv("J82_SYSROOT")));
}

TEST_F(Environment, ChangesStayInTheTableNotInTheRealEnvironment)
{
    // Held as a copy, since the text getenv points to may change with the environment.
    const std::string realPath = std::getenv("PATH");
    ASSERT_TRUE(SetEnvironmentVariableW(u"PATH", u"C:\\Drivers;/usr/bin"));
    ASSERT_TRUE(SetEnvironmentVariableW(u"Lumexa2010", u"true"));
    EXPECT_EQ(Get(u"path"), u"C:\\Drivers;/usr/bin");
    EXPECT_EQ(Get(u"LUMEXA2010"), u"true");
    EXPECT_EQ(std::getenv("PATH"), realPath);
    EXPECT_EQ(std::getenv("Lumexa2010"), nullptr);
    EXPECT_EQ(platform::PathEntries(), (std::vector<std::u16string>{u"C:\\Drivers", u"/usr/bin"}));

    // The name keeps the case it was first written with.
    bool found = false;
    for (const auto& [name, value] : platform::EnvironmentEntries()) found = found || name == u"Lumexa2010";
    EXPECT_TRUE(found);

    // A null value removes the variable.
    ASSERT_TRUE(SetEnvironmentVariableW(u"lumexa2010", nullptr));
    SetLastError(0);
    EXPECT_EQ(GetEnvironmentVariableW(u"Lumexa2010", nullptr, 0), 0u);
    EXPECT_EQ(GetLastError(), ERROR_ENVVAR_NOT_FOUND);
    EXPECT_FALSE(SetEnvironmentVariableW(u"A=B", u"x"));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST_F(Environment, GetReturnsTheSizeNeededWhenTheBufferIsShort)
{
    ASSERT_TRUE(SetEnvironmentVariableW(u"J82_SIZE", u"abcd"));
    WCHAR buffer[8] = {u'#', u'#', u'#', u'#', u'#', u'#', u'#', u'#'};
    // The value has four characters, so a buffer of 4 lacks room for the zero: the call returns 5
    // and leaves the buffer alone.
    EXPECT_EQ(GetEnvironmentVariableW(u"J82_SIZE", buffer, 4), 5u);  // with the zero
    EXPECT_EQ(buffer[0], u'#');
    EXPECT_EQ(GetEnvironmentVariableW(u"J82_SIZE", buffer, 5), 4u);  // without it
    EXPECT_EQ(std::u16string(buffer), u"abcd");
    EXPECT_EQ(GetEnvironmentVariableW(u"J82_SIZE", nullptr, 0), 5u);

    ASSERT_TRUE(SetEnvironmentVariableW(u"J82_EMPTY", u""));
    // An empty value also returns 0, so only the last error tells it from a missing one. It is set
    // to a failure first to show that the call clears it.
    SetLastError(ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(GetEnvironmentVariableW(u"J82_EMPTY", buffer, 8), 0u);
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
}

}  // namespace
