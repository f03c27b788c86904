#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/files/files.h"
#include "platform/windows.h"

namespace {

std::string Root() { return platform::SystemRoot(); }

TEST(FileSystem, CreateDirectoryReportsTheWindowsErrors)
{
    EXPECT_TRUE(CreateDirectoryW(u"C:\\Log", nullptr));  // drive C: exists from the start
    EXPECT_TRUE(std::filesystem::is_directory(Root() + "/C/Log"));

    struct Case {
        const char16_t* path;
        DWORD error;
    };
    const Case cases[] = {
        {u"C:\\Log", ERROR_ALREADY_EXISTS},
        {u"c:\\LOG\\", ERROR_ALREADY_EXISTS},  // found whatever its case
        {u"C:\\Missing\\Child", ERROR_PATH_NOT_FOUND},
        {u"", ERROR_PATH_NOT_FOUND},
    };
    for (const Case& c : cases) {
        SetLastError(0);
        EXPECT_FALSE(CreateDirectoryW(c.path, nullptr)) << platform::Narrow(c.path);
        EXPECT_EQ(GetLastError(), c.error) << platform::Narrow(c.path);
    }
}

TEST(FileSystem, AttributesExistenceAndDeletion)
{
    std::filesystem::create_directories(Root() + "/C/Data");
    std::ofstream(Root() + "/C/Data/File.txt") << "x";

    EXPECT_EQ(GetFileAttributesW(u"C:\\data"), FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_EQ(GetFileAttributesW(u"C:\\Data\\file.TXT") & FILE_ATTRIBUTE_DIRECTORY, 0u);
    EXPECT_NE(GetFileAttributesW(u"C:\\Data\\File.txt"), INVALID_FILE_ATTRIBUTES);
    EXPECT_TRUE(PathFileExistsW(u"C:\\Data\\File.txt"));

    EXPECT_EQ(GetFileAttributesW(u"C:\\Data\\None.txt"), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(GetFileAttributesW(u"C:\\None\\None.txt"), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);

    EXPECT_FALSE(DeleteFileW(u"C:\\Data"));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_TRUE(DeleteFileW(u"C:\\DATA\\FILE.TXT"));
    EXPECT_FALSE(PathFileExistsW(u"C:\\Data\\File.txt"));
    EXPECT_FALSE(DeleteFileW(u"C:\\Data\\File.txt"));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

}  // namespace
