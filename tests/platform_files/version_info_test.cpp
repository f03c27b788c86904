/*
 * Reads version records out of module files through the three Windows version calls and checks
 * both the contents and the refusals. VersionBlock asks for the size and then fetches the record;
 * the tests query that block by path or, for unusable files, check the error of the size call. The
 * damaged file is made on the spot by patching a copy of the sample module.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/files/files.h"
#include "platform/windows.h"
#include "tests/platform_files/module_files.h"

namespace {

// Returns the whole version record of a file, or an empty vector when the size call reports 0.
// Pointers that VerQueryValueW hands out lie inside this block, so callers keep it alive while
// they read.
std::vector<unsigned char> VersionBlock(const char16_t* file)
{
    // Starts at 1 so that the 0 checked below must have been written by the call.
    DWORD handle = 1;
    const DWORD size = GetFileVersionInfoSizeW(file, &handle);
    EXPECT_EQ(handle, 0u);
    if (size == 0) return {};
    std::vector<unsigned char> block(size);
    EXPECT_TRUE(GetFileVersionInfoW(file, 0, size, block.data()));
    return block;
}

TEST(VersionInfo, ModuleRecordGivesFixedInfoTranslationAndStrings)
{
    const std::vector<unsigned char> block = VersionBlock(platform::Widen(j82test::SampleModulePath()).c_str());
    ASSERT_FALSE(block.empty());

    void* value = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(block.data(), u"\\", &value, &length));
    ASSERT_EQ(length, sizeof(VS_FIXEDFILEINFO));
    const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(value);
    EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
    // High and low words hold the four parts: 0x00020005 is 2 and 5, 0x00000011 is 0 and 17,
    // matching the FileVersion string "2, 5, 0, 17".
    EXPECT_EQ(fixed->dwFileVersionMS, 0x00020005u);
    EXPECT_EQ(fixed->dwFileVersionLS, 0x00000011u);
    EXPECT_EQ(fixed->dwFileType, VFT_DLL);

    ASSERT_TRUE(VerQueryValueW(block.data(), u"\\VarFileInfo\\Translation", &value, &length));
    ASSERT_EQ(length, 4u);
    const auto* words = static_cast<const WORD*>(value);
    // Language and code page; written as hex one after the other, 0409 and 04B0 name the string
    // table 040904B0 queried next.
    EXPECT_EQ(words[0], 0x0409);
    EXPECT_EQ(words[1], 0x04B0);

    ASSERT_TRUE(VerQueryValueW(block.data(), u"\\StringFileInfo\\040904B0\\FileVersion", &value, &length));
    EXPECT_EQ(std::u16string(static_cast<const WCHAR*>(value)), u"2, 5, 0, 17");
    // Strings are measured in characters, 11 plus the zero, while the Translation length of 4
    // above is in bytes.
    EXPECT_EQ(length, 12u);  // with the terminating zero
    // The first miss is a table for a language the module lacks, the second a name missing from a
    // table that exists. Lower case in the table name is not the cause, since the next test finds
    // a string that way.
    EXPECT_FALSE(VerQueryValueW(block.data(), u"\\StringFileInfo\\040704b0\\FileVersion", &value, &length));
    EXPECT_FALSE(VerQueryValueW(block.data(), u"\\StringFileInfo\\040904b0\\CompanyName", &value, &length));
}

TEST(VersionInfo, BareModuleNameIsFoundLikeALibrary)
{
    const std::vector<unsigned char> block = VersionBlock(u"J82SampleModule.dll");
    ASSERT_FALSE(block.empty());
    void* value = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(block.data(), u"\\StringFileInfo\\040904b0\\OriginalFilename", &value, &length));
    EXPECT_EQ(std::u16string(static_cast<const WCHAR*>(value)), u"J82SampleModule.dll");
}

TEST(VersionInfo, FilesWithoutAGoodRecordHaveNone)
{
    const std::string folder = platform::HostPathOf(u"C:\\Files");
    std::filesystem::create_directories(folder);
    std::ofstream(folder + "/text.dll") << "not a module";

    // A copy of the module whose record announces more strings than it holds.
    const std::string damaged = j82test::CopySampleModule(u"C:\\Files", "Damaged.so");
    std::vector<char> bytes;
    {
        // The inner scope closes the reader before the same file is truncated and rewritten.
        std::ifstream in(damaged, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    const std::string magic = "J82V";
    auto at = std::search(bytes.begin(), bytes.end(), magic.begin(), magic.end());
    ASSERT_NE(at, bytes.end());
    // Counted from the first letter of the magic. With the low byte first, FF 7F makes the count
    // 0x7FFF, or 32767 strings.
    at[6] = '\xFF';  // string count, low byte
    at[7] = '\x7F';
    std::ofstream(damaged, std::ios::binary | std::ios::trunc)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));

    struct Case {
        std::u16string file;
        DWORD error;
    };
    // Files that exist but give no usable record share one error; a file that is not there has its
    // own. The copy saved as Damaged.so is asked for as Damaged.dll, so the module name must be
    // mapped to the host file.
    const Case cases[] = {
        {u"C:\\Files\\text.dll", ERROR_RESOURCE_TYPE_NOT_FOUND},
        {u"C:\\Files\\Damaged.dll", ERROR_RESOURCE_TYPE_NOT_FOUND},
        {platform::Widen(j82test::ProgramFolder() + "/platform_files_tests"), ERROR_RESOURCE_TYPE_NOT_FOUND},
        {u"C:\\Files\\missing.dll", ERROR_FILE_NOT_FOUND},
    };
    for (const Case& c : cases) {
        SetLastError(0);
        EXPECT_EQ(GetFileVersionInfoSizeW(c.file.c_str(), nullptr), 0u) << platform::Narrow(c.file);
        EXPECT_EQ(GetLastError(), c.error) << platform::Narrow(c.file);
    }
}

TEST(VersionInfo, ShortBufferIsRefused)
{
    const std::u16string file = platform::Widen(j82test::SampleModulePath());
    const DWORD size = GetFileVersionInfoSizeW(file.c_str(), nullptr);
    ASSERT_GT(size, 0u);
    std::vector<unsigned char> block(size);
    // One byte less than the reported size is enough to be refused.
    EXPECT_FALSE(GetFileVersionInfoW(file.c_str(), 0, size - 1, block.data()));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
}

}  // namespace
