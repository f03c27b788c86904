/*
 * Checks the Win32 file calls against real files of the host. A path such as C:\Data\File.txt
 * stands for C/Data/File.txt under the system root, so a test can make a file with the standard
 * library and look at it through the Win32 call, or the other way round. Failing calls are checked
 * by their last error as well as their result, since callers choose their next step by it.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/devices/device_io.h"
#include "platform/files/files.h"
#include "platform/sync/sync.h"
#include "platform/windows.h"

namespace {

std::string Root() { return platform::SystemRoot(); }

TEST(FileSystem, CreateDirectoryReportsTheWindowsErrors)
{
    // Succeeds only while C:\Log doesn't exist; the first two cases below then rely on it being
    // there.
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
        // Cleared so that the code read below can't be left over from the case before.
        SetLastError(0);
        EXPECT_FALSE(CreateDirectoryW(c.path, nullptr)) << platform::Narrow(c.path);
        EXPECT_EQ(GetLastError(), c.error) << platform::Narrow(c.path);
    }
}

TEST(FileSystem, AttributesExistenceAndDeletion)
{
    std::filesystem::create_directories(Root() + "/C/Data");
    std::ofstream(Root() + "/C/Data/File.txt") << "x";

    // A folder has exactly this attribute. For a file just the folder bit is tested, as other bits
    // may be set.
    EXPECT_EQ(GetFileAttributesW(u"C:\\data"), FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_EQ(GetFileAttributesW(u"C:\\Data\\file.TXT") & FILE_ATTRIBUTE_DIRECTORY, 0u);
    EXPECT_NE(GetFileAttributesW(u"C:\\Data\\File.txt"), INVALID_FILE_ATTRIBUTES);
    EXPECT_TRUE(PathFileExistsW(u"C:\\Data\\File.txt"));

    // A missing last name gives "file not found", a missing folder before it "path not found".
    EXPECT_EQ(GetFileAttributesW(u"C:\\Data\\None.txt"), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(GetFileAttributesW(u"C:\\None\\None.txt"), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);

    // DeleteFileW refuses folders, even though the path exists.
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
    // The length is given because the text holds a zero byte: 5 + 1 + 6 = 12. Without it the
    // string would end after "first", and a copy cut at the zero would go unnoticed.
    std::ofstream(Root() + "/C/Data/Source.bin", std::ios::binary) << std::string("first\0second", 12);
    // Reads the whole host file as bytes, so the check doesn't depend on the Win32 calls under
    // test.
    auto text = [](const std::string& host) {
        std::ifstream in(host, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };

    // TRUE means fail if the target exists. It doesn't yet, and the lower-case folder finds the
    // existing Data.
    ASSERT_TRUE(CopyFileW(u"C:\\Data\\Source.bin", u"c:\\data\\Copy.bin", TRUE));
    EXPECT_EQ(text(Root() + "/C/Data/Copy.bin"), std::string("first\0second", 12));

    // Other contents in the target show whether a refused copy has touched it.
    std::ofstream(Root() + "/C/Data/Copy.bin", std::ios::binary | std::ios::trunc) << "kept";
    SetLastError(0);
    EXPECT_FALSE(CopyFileW(u"C:\\Data\\Source.bin", u"C:\\Data\\Copy.bin", TRUE));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_EXISTS));
    EXPECT_EQ(text(Root() + "/C/Data/Copy.bin"), "kept");
    // With FALSE the 12 bytes replace the 4 of "kept".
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
    // In turn: source missing, source folder missing, target folder missing, and a folder as
    // source.
    for (const auto& f : failures) {
        SetLastError(0);
        EXPECT_FALSE(CopyFileW(f.from, f.to, TRUE)) << platform::Narrow(f.from);
        EXPECT_EQ(GetLastError(), f.error) << platform::Narrow(f.from);
    }
    // A failed copy must not leave an empty or partial target behind.
    EXPECT_FALSE(std::filesystem::exists(Root() + "/C/Data/New.bin"));
}

}  // namespace

namespace {

// Follows one file through three handles: the first creates it and writes two bytes, the second
// appends two more, and the third reads all four back. Each is closed before the next opens. The
// table at the end still needs New.ini to exist for its CREATE_NEW case.
TEST(OrdinaryFiles, CreateWriteAppendReadAndTheirErrors)
{
    std::filesystem::create_directories(Root() + "/C/Data");
    HANDLE file =
        CreateFileW(u"C:\\Data\\New.ini", FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    // OPEN_ALWAYS succeeds both when it creates and when it finds the file; the last error tells
    // which.
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);  // made
    EXPECT_EQ(GetFileSize(file, nullptr), 0u);
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(file, "\xFF\xFE", 2, &written, nullptr));
    EXPECT_EQ(written, 2u);
    CloseHandle(file);

    // Opening it again finds it; appending writes at the end.
    file = CreateFileW(u"C:\\Data\\New.ini", FILE_APPEND_DATA, 0, nullptr, OPEN_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    // Starts at 7 to show that the call writes the high half of the size, which is 0 for a small
    // file.
    DWORD high = 7;
    EXPECT_EQ(GetFileSize(file, &high), 2u);
    EXPECT_EQ(high, 0u);
    ASSERT_TRUE(WriteFile(file, "ab", 2, &written, nullptr));
    CloseHandle(file);

    file = CreateFileW(u"C:\\Data\\New.ini", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    char bytes[8] = {};
    DWORD read = 0;
    ASSERT_TRUE(ReadFile(file, bytes, sizeof bytes, &read, nullptr));
    // The literal is in two pieces because "ab" are hex digits and would otherwise be read as part
    // of the \xFE escape.
    EXPECT_EQ(std::string(bytes, read), std::string("\xFF\xFE"
                                                    "ab"));
    EXPECT_FALSE(WriteFile(file, "x", 1, &written, nullptr));  // opened for reading only
    CloseHandle(file);

    struct Case {
        const char16_t* path;
        DWORD disposition;
        DWORD error;
    };
    const Case cases[] = {
        {u"C:\\Data\\Missing.ini", OPEN_EXISTING, ERROR_FILE_NOT_FOUND},
        {u"C:\\NoFolder\\File.ini", OPEN_ALWAYS, ERROR_PATH_NOT_FOUND},
        {u"C:\\Data\\New.ini", CREATE_NEW, ERROR_FILE_EXISTS},
        {u"C:\\Data", OPEN_EXISTING, ERROR_ACCESS_DENIED},
    };
    // The error depends on the disposition: OPEN_EXISTING needs the file, CREATE_NEW refuses one
    // that exists, and OPEN_ALWAYS creates a file but not its folder. A folder can't be opened for
    // writing.
    for (const Case& c : cases) {
        SetLastError(0);
        EXPECT_EQ(CreateFileW(c.path, GENERIC_WRITE, 0, nullptr, c.disposition, 0, nullptr), INVALID_HANDLE_VALUE)
            << platform::Narrow(c.path);
        EXPECT_EQ(GetLastError(), c.error) << platform::Narrow(c.path);
    }
    // A null handle gives the failure value, not a size of 0.
    EXPECT_EQ(GetFileSize(nullptr, nullptr), INVALID_FILE_SIZE);
}

}  // namespace
