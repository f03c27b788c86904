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

TEST(FileSystem, CopyFileCopiesTheBytesAndKeepsAnExistingTargetWhenAsked)
{
    std::filesystem::create_directories(Root() + "/C/Data");
    std::ofstream(Root() + "/C/Data/Source.bin", std::ios::binary) << std::string("first\0second", 12);
    auto text = [](const std::string& host) {
        std::ifstream in(host, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };

    ASSERT_TRUE(CopyFileW(u"C:\\Data\\Source.bin", u"c:\\data\\Copy.bin", TRUE));
    EXPECT_EQ(text(Root() + "/C/Data/Copy.bin"), std::string("first\0second", 12));

    std::ofstream(Root() + "/C/Data/Copy.bin", std::ios::binary | std::ios::trunc) << "kept";
    SetLastError(0);
    EXPECT_FALSE(CopyFileW(u"C:\\Data\\Source.bin", u"C:\\Data\\Copy.bin", TRUE));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_EXISTS));
    EXPECT_EQ(text(Root() + "/C/Data/Copy.bin"), "kept");
    ASSERT_TRUE(CopyFileW(u"C:\\Data\\Source.bin", u"C:\\Data\\Copy.bin", FALSE));
    EXPECT_EQ(text(Root() + "/C/Data/Copy.bin"), std::string("first\0second", 12));

    const struct {
        const char16_t* from;
        const char16_t* to;
        DWORD error;
    } failures[] = {
        {u"C:\\Data\\Missing.bin", u"C:\\Data\\New.bin", ERROR_FILE_NOT_FOUND},
        {u"C:\\Nowhere\\Source.bin", u"C:\\Data\\New.bin", ERROR_PATH_NOT_FOUND},
        {u"C:\\Data\\Source.bin", u"C:\\Nowhere\\New.bin", ERROR_PATH_NOT_FOUND},
        {u"C:\\Data", u"C:\\Data\\New.bin", ERROR_ACCESS_DENIED},
    };
    for (const auto& f : failures) {
        SetLastError(0);
        EXPECT_FALSE(CopyFileW(f.from, f.to, TRUE)) << platform::Narrow(f.from);
        EXPECT_EQ(GetLastError(), f.error) << platform::Narrow(f.from);
    }
    EXPECT_FALSE(std::filesystem::exists(Root() + "/C/Data/New.bin"));
}

}  // namespace
