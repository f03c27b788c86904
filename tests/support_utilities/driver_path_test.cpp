/*
 * Checks how the driver folder is put at the front of Path, with a variable named by the caller as
 * the marker that it was done. The tests work on the platform layer's environment, which is reset
 * around each test so that neither Path nor the marker carries over.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/files/environment.h"
#include "support/utilities/utilities.h"

namespace {

class DriverPath : public testing::Test {
protected:
    void SetUp() override { platform::ResetEnvironment(); }
    void TearDown() override { platform::ResetEnvironment(); }

    static std::u16string Get(const char16_t* name)
    {
        // The size counts the terminator, so an empty value gives 1 and 0 means the variable is
        // missing. The second call returns the length without the terminator, and the resize trims
        // it off.
        const DWORD size = GetEnvironmentVariableW(name, nullptr, 0);
        if (size == 0) return u"<unset>";
        std::u16string value(size, u'\0');
        value.resize(GetEnvironmentVariableW(name, value.data(), size));
        return value;
    }
};

TEST_F(DriverPath, FolderIsPutInFrontOnceAndMarked)
{
    ASSERT_TRUE(SetEnvironmentVariableW(u"Path", u"C:\\Windows;/usr/bin"));
    const std::string realPath = std::getenv("PATH");

    EXPECT_TRUE(PrependDriverFolderToPath(u"Lumexa2010"));
    EXPECT_EQ(Get(u"PATH"), u"C:\\Program Files\\Common Files\\Lumexa\\;C:\\Windows;/usr/bin");
    EXPECT_EQ(Get(u"Lumexa2010"), u"true");
    EXPECT_TRUE(DriverFolderPrepended());

    // Both functions report success again, yet the folder must still stand in Path once.
    EXPECT_TRUE(PrependDriverFolderToPath(u"Lumexa2010"));
    EXPECT_TRUE(PrependToPath(u"Lumexa2010"));
    EXPECT_EQ(Get(u"Path"), u"C:\\Program Files\\Common Files\\Lumexa\\;C:\\Windows;/usr/bin");
    // The process's real PATH must be untouched by all of this.
    EXPECT_EQ(std::getenv("PATH"), realPath);
}

TEST_F(DriverPath, MissingOrEmptyPathGivesFalseAndNoMarker)
{
    // A null value removes the variable and u"" leaves it empty. Neither may leave a marker, or
    // the later call could not do the work.
    for (const char16_t* path : {static_cast<const char16_t*>(nullptr), u""}) {
        platform::ResetEnvironment();
        ASSERT_TRUE(SetEnvironmentVariableW(u"Path", path));
        EXPECT_FALSE(PrependDriverFolderToPath(u"Lumexa2010"));
        EXPECT_EQ(Get(u"Lumexa2010"), u"<unset>");
        EXPECT_EQ(Get(u"Path"), path == nullptr ? u"<unset>" : u"");
    }
    // Once Path is there, a later call does it.
    ASSERT_TRUE(SetEnvironmentVariableW(u"Path", u"/bin"));
    EXPECT_TRUE(PrependDriverFolderToPath(u"Lumexa2010"));
    EXPECT_EQ(Get(u"Path"), u"C:\\Program Files\\Common Files\\Lumexa\\;/bin");
}

}  // namespace
