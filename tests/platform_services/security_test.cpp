/*
 * Checks the security calls of the platform layer at three levels: the byte layout and text of
 * SIDs, the merging of access list entries, and the lists attached to files. The platform helpers
 * SidBytes and BuildAcl make the input for the Windows calls, and ParseAcl turns the resulting
 * lists into entries that can be compared. Lists that the Windows calls allocate are freed with
 * LocalFree, the SID with FreeSid.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/files/files.h"
#include "platform/services/services.h"
#include "platform/windows.h"

namespace {

// The SID S-1-5-32-545, the same one that the first test allocates from the named constants.
std::vector<BYTE> Users() { return platform::SidBytes(SECURITY_NT_AUTHORITY, {32, 545}); }

TEST(SecurityIds, LayoutAndText)
{
    PSID sid = nullptr;
    ASSERT_TRUE(AllocateAndInitializeSid(&SECURITY_NT_AUTHORITY, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_USERS,
                                         0, 0, 0, 0, 0, 0, &sid));
    EXPECT_TRUE(IsValidSid(sid));
    // The fixed part takes 8 bytes and each of the two subauthorities 4, so 8 + 2 * 4 = 16.
    EXPECT_EQ(GetLengthSid(sid), 16u);
    const auto* bytes = static_cast<const BYTE*>(sid);
    // The authority 5 is stored with its high byte first, but the subauthorities with their low
    // byte first: 545 is 0x221 and appears as 21 02 00 00.
    EXPECT_EQ(std::vector<BYTE>(bytes, bytes + 16),
              (std::vector<BYTE>{1, 2, 0, 0, 0, 0, 0, 5, 0x20, 0, 0, 0, 0x21, 0x02, 0, 0}));
    EXPECT_EQ(platform::SidText(Users()), u"S-1-5-32-545");
    std::vector<BYTE> users = Users();
    EXPECT_TRUE(EqualSid(sid, users.data()));
    FreeSid(sid);
    EXPECT_EQ(platform::SidText(platform::CurrentUserSid()), platform::CurrentUserSidText());

    // The first byte is the revision. Only 1 is valid, so 2 makes the SID invalid.
    const BYTE bad[8] = {2, 0, 0, 0, 0, 0, 0, 5};
    EXPECT_FALSE(IsValidSid(const_cast<BYTE*>(bad)));
}

TEST(AccessLists, GrantMergesSetReplacesRevokeRemoves)
{
    std::vector<BYTE> users = Users();
    std::vector<BYTE> world = platform::SidBytes(SECURITY_WORLD_SID_AUTHORITY, {0});
    // The starting list has one entry of its own for the users and one inherited entry. It is the
    // input of both the grant and the revoke below, and each gives a new list.
    const std::vector<BYTE> old = platform::BuildAcl(
        {{ACCESS_ALLOWED_ACE_TYPE, 0, 0x1, users},
         {ACCESS_ALLOWED_ACE_TYPE, INHERITED_ACE, 0x1F01FF, platform::SidBytes(SECURITY_NT_AUTHORITY, {18})}});
    EXPLICIT_ACCESS_W entries[2] = {};
    // The trustee holds only a pointer to the SID's bytes, so the vector is taken by reference and
    // must outlive the calls that use the entries.
    auto trustee = [](std::vector<BYTE>& sid) {
        return TRUSTEE_W{nullptr, NO_MULTIPLE_TRUSTEE, TRUSTEE_IS_SID, TRUSTEE_IS_WELL_KNOWN_GROUP,
                         reinterpret_cast<LPWSTR>(sid.data())};
    };
    // The users already have 0x1, so this grant gives 0x1 | 0x20000 = 0x20001 in one entry. The
    // world SID is not in the old list and needs a new entry, which makes three in all.
    entries[0] = {0x20000, GRANT_ACCESS, NO_INHERITANCE, trustee(users)};
    entries[1] = {0x1, GRANT_ACCESS, NO_INHERITANCE, trustee(world)};
    PACL result = nullptr;
    ASSERT_EQ(SetEntriesInAclW(2, entries, reinterpret_cast<PACL>(const_cast<BYTE*>(old.data())), &result),
              ERROR_SUCCESS);
    auto parsed = platform::ParseAcl(result);
    LocalFree(result);
    ASSERT_TRUE(parsed.has_value());
    ASSERT_EQ(parsed->size(), 3u);
    EXPECT_EQ((*parsed)[0].sid, users);
    EXPECT_EQ((*parsed)[0].mask, 0x20001u);  // merged into the existing entry
    EXPECT_EQ((*parsed)[1].sid, world);      // before the inherited entry
    EXPECT_NE((*parsed)[2].flags & INHERITED_ACE, 0);

    entries[0].grfAccessMode = REVOKE_ACCESS;
    // Only the first entry is passed, and again with the old list. Revoking the users' access
    // leaves just the inherited entry.
    ASSERT_EQ(SetEntriesInAclW(1, entries, reinterpret_cast<PACL>(const_cast<BYTE*>(old.data())), &result),
              ERROR_SUCCESS);
    parsed = platform::ParseAcl(result);
    LocalFree(result);
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->size(), 1u);

    entries[0].Trustee.TrusteeForm = TRUSTEE_IS_NAME;
    EXPECT_EQ(SetEntriesInAclW(1, entries, nullptr, &result), ERROR_NONE_MAPPED);
    std::vector<BYTE> broken = old;
    broken[2] = 0xFF;  // a size past the end of its entries' bytes is caught by the entry sizes
    broken[10] = 0xF0;
    EXPECT_EQ(SetEntriesInAclW(0, nullptr, reinterpret_cast<PACL>(broken.data()), &result), ERROR_INVALID_ACL);
}

TEST(FileSecurity, ListsAreKeptPerPathInTheSystemRoot)
{
    EXPECT_EQ(GetNamedSecurityInfoW(u"C:\\Missing", SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                    nullptr, nullptr, nullptr),
              ERROR_FILE_NOT_FOUND);
    ASSERT_TRUE(CreateDirectoryW(u"C:\\Folder", nullptr));
    PACL list = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    // The path is given in another case than the folder was created with. The list returned lies
    // inside the descriptor, so freeing the descriptor frees both and the list must be parsed
    // first.
    ASSERT_EQ(GetNamedSecurityInfoW(u"c:\\FOLDER", SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &list,
                                    nullptr, &descriptor),
              ERROR_SUCCESS);
    auto inherited = platform::ParseAcl(list);
    ASSERT_TRUE(inherited.has_value());
    EXPECT_EQ(inherited->size(), 3u);
    LocalFree(descriptor);
    // Reading the list has recorded nothing for the path; only setting one does.
    EXPECT_FALSE(platform::RecordedFileAccessOf(u"C:\\Folder").has_value());

    std::vector<BYTE> protectedList = platform::BuildAcl({{ACCESS_ALLOWED_ACE_TYPE, 0, 0x1, Users()}});
    // The set call takes a writable name, hence the string. The trailing backslash must lead to
    // the same record as the path without it, which is looked up below in yet another case.
    std::u16string name = u"C:\\Folder\\";
    ASSERT_EQ(SetNamedSecurityInfoW(name.data(), SE_FILE_OBJECT,
                                    DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                    reinterpret_cast<PACL>(protectedList.data()), nullptr),
              ERROR_SUCCESS);
    const auto recorded = platform::RecordedFileAccessOf(u"C:\\folder");
    ASSERT_TRUE(recorded.has_value());
    EXPECT_TRUE(recorded->isProtected);
    ASSERT_EQ(recorded->entries.size(), 1u);
    ASSERT_EQ(GetNamedSecurityInfoW(u"C:\\Folder", SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &list,
                                    nullptr, &descriptor),
              ERROR_SUCCESS);
    EXPECT_EQ(platform::ParseAcl(list)->size(), 1u);  // protected: nothing inherited
    LocalFree(descriptor);
}

}  // namespace
