/*
 * Checks the folder helpers: where the maker's folders lie on 64-bit and 32-bit Windows, how a
 * folder tree is created, and when the Users group is granted access to it. Paths are Windows
 * paths that HostPathOf maps to real ones, so the tests look at the disk for existence and at the
 * platform's recorded entries for access. Granted turns those entries into text, which makes a
 * grant easy to compare and an empty list mean that none was made.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/files/files.h"
#include "platform/services/services.h"
#include "support/utilities/utilities.h"

namespace {

// On 32-bit Windows there is one set of folders, so the X86 members equal the plain ones there.
struct KnownFolderCase {
    bool windows64;
    const char16_t* commonFiles;
    const char16_t* commonFilesX86;
    const char16_t* programFiles;
    const char16_t* programFilesX86;
};

// GoogleTest calls this to name the parameter in its messages in place of a byte dump.
void PrintTo(const KnownFolderCase& c, std::ostream* os) { *os << (c.windows64 ? "64-bit" : "32-bit"); }

class KnownFolders : public testing::TestWithParam<KnownFolderCase> {
protected:
    // The setting is global, so it goes back to 64-bit for the tests that follow.
    void TearDown() override { platform::SetWindowsIs64Bit(true); }
};

TEST_P(KnownFolders, MakersFoldersUnderTheKnownFolders)
{
    const KnownFolderCase& c = GetParam();
    platform::SetWindowsIs64Bit(c.windows64);
    // One string serves all four calls, so each must replace the earlier result and not append to
    // it.
    std::u16string path;
    ASSERT_TRUE(GetCommonFilesFolder(path));
    EXPECT_EQ(path, c.commonFiles);
    ASSERT_TRUE(GetCommonFilesX86Folder(path));
    EXPECT_EQ(path, c.commonFilesX86);
    ASSERT_TRUE(GetProgramFilesFolder(u"J82", path));
    EXPECT_EQ(path, c.programFiles);
    ASSERT_TRUE(GetProgramFilesX86Folder(u"J82", path));
    EXPECT_EQ(path, c.programFilesX86);
}

INSTANTIATE_TEST_SUITE_P(
    Windows, KnownFolders,
    testing::Values(KnownFolderCase{true, u"C:\\Program Files\\Common Files\\Lumexa\\",
                                    u"C:\\Program Files (x86)\\Common Files\\Lumexa\\",
                                    u"C:\\Program Files\\Lumexa\\J82\\", u"C:\\Program Files (x86)\\Lumexa\\J82\\"},
                    KnownFolderCase{false, u"C:\\Program Files\\Common Files\\Lumexa\\",
                                    u"C:\\Program Files\\Common Files\\Lumexa\\", u"C:\\Program Files\\Lumexa\\J82\\",
                                    u"C:\\Program Files\\Lumexa\\J82\\"}),
    [](const testing::TestParamInfo<KnownFolderCase>& info) {
        // Test names may hold just letters, digits and underscores, so the "64-bit" text of
        // PrintTo can't be used here.
        return std::string(info.param.windows64 ? "SixtyFourBit" : "ThirtyTwoBit");
    });

// The explicit entries recorded for a folder, as "SID mask flags" texts.
std::vector<std::string> Granted(const char16_t* folder)
{
    std::vector<std::string> out;
    // A folder without a record and one with an empty record both give an empty list.
    const auto recorded = platform::RecordedFileAccessOf(folder);
    if (!recorded) return out;
    for (const auto& e : recorded->entries) {
        char text[64];
        std::snprintf(text, sizeof text, " %08X %02X", e.mask, e.flags);
        out.push_back(platform::Narrow(platform::SidText(e.sid)) + text);
    }
    return out;
}

// S-1-5-32-545 is the built-in Users group and 001F01FF is FILE_ALL_ACCESS. Flags 00 mean the
// entry isn't passed on to the folder's contents, so each new folder needs its own.
const std::vector<std::string> kUsersFullAccess = {"S-1-5-32-545 001F01FF 00"};

TEST(CreateDirectoryTree, GrantsOnlyTheFoldersItCreated)
{
    // These two exist before the call, so they must stay without a grant while the two levels
    // below them get one.
    ASSERT_TRUE(CreateDirectoryW(u"C:\\ProgramData", nullptr));
    ASSERT_TRUE(CreateDirectoryW(u"C:\\ProgramData\\Lumexa", nullptr));

    EXPECT_TRUE(CreateDirectoryTree(u"C:\\ProgramData\\Lumexa\\Diagnostics\\LOGDATA\\", true));
    EXPECT_TRUE(std::filesystem::is_directory(platform::HostPathOf(u"C:\\ProgramData\\Lumexa\\Diagnostics\\LOGDATA")));
    EXPECT_EQ(Granted(u"C:\\ProgramData"), std::vector<std::string>{});
    EXPECT_EQ(Granted(u"C:\\ProgramData\\Lumexa"), std::vector<std::string>{});
    EXPECT_EQ(Granted(u"C:\\ProgramData\\Lumexa\\Diagnostics"), kUsersFullAccess);
    EXPECT_EQ(Granted(u"C:\\ProgramData\\Lumexa\\Diagnostics\\LOGDATA"), kUsersFullAccess);

    // Written back as not protected: the list still holds what it inherits.
    PACL list = nullptr;
    // The list points into the descriptor's memory, so the descriptor is what gets freed, and not
    // before the entries are parsed.
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ASSERT_EQ(GetNamedSecurityInfoW(u"C:\\ProgramData\\Lumexa\\Diagnostics", SE_FILE_OBJECT, DACL_SECURITY_INFORMATION,
                                    nullptr, nullptr, &list, nullptr, &descriptor),
              ERROR_SUCCESS);
    const auto entries = platform::ParseAcl(list);
    ASSERT_TRUE(entries.has_value());
    EXPECT_EQ(entries->size(), 4u);
    // Explicit entries come before inherited ones, so the first must be the grant and the last an
    // inherited entry.
    EXPECT_EQ(entries->front().flags & INHERITED_ACE, 0);
    EXPECT_NE(entries->back().flags & INHERITED_ACE, 0);
    LocalFree(descriptor);
}

// What follows the last backslash counts as a file name and isn't created. Creation fails when a
// file stands where a folder is needed, or when the path is too long: the last one has 3 + 260 + 1
// = 264 characters, past MAX_PATH.
TEST(CreateDirectoryTree, WithoutGrantAndForExistingOrFileNamedPaths)
{
    EXPECT_TRUE(CreateDirectoryTree(u"C:\\Tree\\One\\file.txt", false));
    EXPECT_TRUE(std::filesystem::is_directory(platform::HostPathOf(u"C:\\Tree\\One")));
    EXPECT_FALSE(std::filesystem::exists(platform::HostPathOf(u"C:\\Tree\\One\\file.txt")));
    EXPECT_EQ(Granted(u"C:\\Tree"), std::vector<std::string>{});
    EXPECT_TRUE(CreateDirectoryTree(u"C:\\Tree\\One\\", true));  // already there: nothing granted
    EXPECT_EQ(Granted(u"C:\\Tree\\One"), std::vector<std::string>{});

    std::ofstream(platform::HostPathOf(u"C:\\Tree") + "/Blocked") << "a file";
    EXPECT_FALSE(CreateDirectoryTree(u"C:\\Tree\\Blocked\\Below\\", false));
    // Joined by append: a literal + temporary string draws a false
    // -Warray-bounds from g++ 12 at -O3.
    EXPECT_FALSE(CreateDirectoryTree(std::u16string(u"C:\\").append(260, u'x').append(u"\\"), false));
}

TEST(GrantUsersFullAccess, FailsForMissingPathsAndFailedWrites)
{
    EXPECT_FALSE(GrantUsersFullAccess(u"C:\\Nowhere"));
    ASSERT_TRUE(CreateDirectoryW(u"C:\\Here", nullptr));
    // The failure is injected for one call, so the grants further down go through.
    platform::InjectFailure(platform::FailurePoint::SetNamedSecurityInfo, ERROR_ACCESS_DENIED, 1);
    EXPECT_FALSE(GrantUsersFullAccess(u"C:\\Here"));
    EXPECT_EQ(Granted(u"C:\\Here"), std::vector<std::string>{});
    // Another letter case and a trailing backslash still name the same folder, and its record must
    // hold a single entry after both grants.
    EXPECT_TRUE(GrantUsersFullAccess(u"C:\\here"));
    EXPECT_TRUE(GrantUsersFullAccess(u"C:\\HERE\\"));  // a second grant adds nothing
    EXPECT_EQ(Granted(u"C:\\Here"), kUsersFullAccess);
}

TEST(GetProgramDataPath, FramingBackslashesOfTheSubFolderAreDropped)
{
    std::u16string plain;
    std::u16string framed;
    ASSERT_TRUE(GetProgramDataPath(u"Lumexa", u"Diagnostics\\LOGDATA", plain, false, true));
    ASSERT_TRUE(GetProgramDataPath(u"Lumexa", u"\\Diagnostics\\LOGDATA\\", framed, false, true));
    EXPECT_EQ(plain, u"C:\\ProgramData\\Lumexa\\Diagnostics\\LOGDATA\\");
    EXPECT_EQ(framed, plain);
    // The folder doesn't exist yet, but a successful call must not leave an error behind.
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    EXPECT_FALSE(std::filesystem::exists(platform::HostPathOf(u"C:\\ProgramData\\Lumexa")));

    // With the first flag set the folders are created as well. Lumexa is new here, so it gets the
    // grant too, unlike in the test where it already existed.
    ASSERT_TRUE(GetProgramDataPath(u"Lumexa", u"Diagnostics\\LOGDATA", plain, true, true));
    EXPECT_TRUE(std::filesystem::is_directory(platform::HostPathOf(plain)));
    EXPECT_EQ(Granted(u"C:\\ProgramData\\Lumexa"), kUsersFullAccess);
}

}  // namespace
