/*
 * Checks the registry calls of the platform layer against the rules Windows callers rely on: names
 * that ignore case, enumeration order, buffer sizes, deletion, error codes and the place of each
 * root key. The tests build the keys they need through the fixture's Create, Open and SetDword
 * helpers, then call the Reg functions directly where the exact result or size matters. A
 * parameterized suite runs the same size checks over several value types. The last test switches
 * to a second system root and back to show that the two registries are separate.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "platform/registry/registry.h"
#include "platform/windows.h"
#include "tests/common/system_root_guard.h"
#include "tests/platform_registry/registry_fixture.h"

namespace {

using j82test::Create;
using j82test::Key;
using j82test::Open;
using j82test::SubKeys;

TEST(Registry, NamesCompareWithoutCaseAndKeepTheirCase)
{
    Key key;
    DWORD disposition = 0;
    // One call creates the whole path, and the disposition describes the last key of it.
    ASSERT_EQ(Create(HKEY_LOCAL_MACHINE, u"Software\\Lumexa\\J82", key, KEY_ALL_ACCESS, &disposition), ERROR_SUCCESS);
    EXPECT_EQ(disposition, static_cast<DWORD>(REG_CREATED_NEW_KEY));
    ASSERT_EQ(j82test::SetDword(key.Get(), u"DisableButtons", 0x8000), ERROR_SUCCESS);
    // The name differs only in case, so this replaces the data of the first value instead of
    // adding a second one.
    ASSERT_EQ(j82test::SetDword(key.Get(), u"DISABLEBUTTONS", 0x4000), ERROR_SUCCESS);

    Key again;
    ASSERT_EQ(Create(HKEY_LOCAL_MACHINE, u"SOFTWARE\\lumexa\\j82", again, KEY_ALL_ACCESS, &disposition), ERROR_SUCCESS);
    EXPECT_EQ(disposition, static_cast<DWORD>(REG_OPENED_EXISTING_KEY));
    EXPECT_EQ(SubKeys(HKEY_LOCAL_MACHINE, u"software\\LUMEXA"), std::vector<std::u16string>{u"J82"});

    DWORD value = 0;
    DWORD size = sizeof value;
    DWORD type = 0;
    ASSERT_EQ(RegQueryValueExW(again.Get(), u"disablebuttons", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(type, REG_DWORD);
    EXPECT_EQ(value, 0x4000u);
    WCHAR name[64];
    // On entry the length is the room in the buffer with the terminator; on return it is the
    // name's length without it, which is why it can build the string below.
    DWORD nameLength = 64;
    ASSERT_EQ(RegEnumValueW(again.Get(), 0, name, &nameLength, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
    EXPECT_EQ(std::u16string(name, nameLength), u"DisableButtons");  // the case first written
}

TEST(Registry, SubkeysEnumerateSortedAndValuesInWritingOrder)
{
    Key key;
    ASSERT_EQ(Create(HKEY_LOCAL_MACHINE, u"SYSTEM\\Order", key), ERROR_SUCCESS);
    // The names are chosen to tell the sort rules apart. The underscore (0x5F) lies between
    // upper-case B (0x42) and lower-case b (0x62), so AB comes before A_ only if names are
    // compared in upper case; a lower-case comparison would swap them.
    for (const char16_t* name : {u"b", u"A_", u"0002", u"AB", u"0001", u"a"}) {
        Key sub;
        ASSERT_EQ(Create(key.Get(), name, sub), ERROR_SUCCESS);
    }
    // Windows orders subkeys by their upper-case names.
    EXPECT_EQ(SubKeys(key.Get()), (std::vector<std::u16string>{u"0001", u"0002", u"a", u"AB", u"A_", u"b"}));

    // The empty name is the key's default value, and it takes its place in writing order like the
    // others.
    for (const char16_t* name : {u"zeta", u"Alpha", u"", u"mid"}) {
        ASSERT_EQ(j82test::SetDword(key.Get(), name, 1), ERROR_SUCCESS);
    }
    ASSERT_EQ(j82test::SetDword(key.Get(), u"ALPHA", 2), ERROR_SUCCESS);  // keeps its place
    std::vector<std::u16string> values;
    for (DWORD i = 0;; ++i) {
        WCHAR name[64];
        // Each call overwrites the length with that of the name it found, so it has to be reset to
        // the full buffer on every round.
        DWORD length = 64;
        if (RegEnumValueW(key.Get(), i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        values.emplace_back(name, length);
    }
    EXPECT_EQ(values, (std::vector<std::u16string>{u"zeta", u"Alpha", u"", u"mid"}));
}

// One value to store and query back: its registry type, its raw bytes, and a label that names the
// test instance.
struct SizeCase {
    const char* label;
    DWORD type;
    std::vector<BYTE> data;
};

// GoogleTest finds this overload by argument lookup and prints the label instead of a dump of the
// struct's bytes.
void PrintTo(const SizeCase& c, std::ostream* os) { *os << c.label; }

class RegistryValueSizes : public testing::TestWithParam<SizeCase> {};

// Stores one value and queries it with no buffer, with one a byte too short and with one larger
// than needed, then repeats the short cases through RegEnumValueW.
TEST_P(RegistryValueSizes, QueryReportsTheSizeAndMoreDataWithoutTouchingTheBuffer)
{
    const SizeCase& c = GetParam();
    Key key;
    ASSERT_EQ(Create(HKEY_CURRENT_USER, u"Software\\Sizes", key), ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExW(key.Get(), u"Value", 0, c.type, c.data.data(), static_cast<DWORD>(c.data.size())),
              ERROR_SUCCESS);
    const auto stored = static_cast<DWORD>(c.data.size());

    DWORD type = 0;
    DWORD size = 0;
    // Without a data buffer the call is a size query: it succeeds and reports the size, although
    // the size passed in is 0.
    ASSERT_EQ(RegQueryValueExW(key.Get(), u"Value", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, c.type);
    EXPECT_EQ(size, stored);

    // The fill byte shows what the call wrote: it must survive a failed query everywhere and a
    // successful one in the 8 spare bytes at the end.
    std::vector<BYTE> buffer(stored + 8, 0xCC);
    // One byte too few, 3 for the 4-byte dword. A case with empty data would wrap this around to a
    // huge size, so each case needs at least one byte.
    size = stored - 1;
    type = 0;
    EXPECT_EQ(RegQueryValueExW(key.Get(), u"Value", nullptr, &type, buffer.data(), &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, stored);
    EXPECT_EQ(type, c.type);
    EXPECT_EQ(buffer[0], 0xCC);

    size = static_cast<DWORD>(buffer.size());
    ASSERT_EQ(RegQueryValueExW(key.Get(), u"Value", nullptr, nullptr, buffer.data(), &size), ERROR_SUCCESS);
    EXPECT_EQ(size, stored);
    EXPECT_TRUE(std::equal(c.data.begin(), c.data.end(), buffer.begin()));
    EXPECT_EQ(buffer[stored], 0xCC);  // nothing written past the value

    // The same rules through enumeration.
    WCHAR name[8];
    DWORD nameLength = 8;
    // The name fits here, so the data size of 1 is the sole cause of the failure.
    size = 1;
    EXPECT_EQ(RegEnumValueW(key.Get(), 0, name, &nameLength, nullptr, &type, buffer.data(), &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, stored);
    nameLength = 5;  // "Value" needs 6 with its zero
    // Now the data fits and the name does not, which gives the same error code.
    size = static_cast<DWORD>(buffer.size());
    EXPECT_EQ(RegEnumValueW(key.Get(), 0, name, &nameLength, nullptr, &type, buffer.data(), &size), ERROR_MORE_DATA);
}

// Gives the bytes of a string value as the registry stores it, terminator included: 11 characters
// become (11 + 1) * 2 = 24 bytes.
std::vector<BYTE> Utf16Bytes(const std::u16string& text)
{
    std::vector<BYTE> out((text.size() + 1) * 2);
    std::memcpy(out.data(), text.c_str(), out.size());
    return out;
}

// The multi case passes the length 10 because the literal would otherwise end at its first zero;
// with the terminator added by Utf16Bytes the list ends in two zeros, 22 bytes in all. The labels
// become part of the test names, so they must be unique and use only characters valid there.
INSTANTIATE_TEST_SUITE_P(Types, RegistryValueSizes,
                         testing::Values(SizeCase{"sz", REG_SZ, Utf16Bytes(u"J82 scanner")},
                                         SizeCase{"expand", REG_EXPAND_SZ, Utf16Bytes(u"%ProgramFiles%\\Lumexa")},
                                         SizeCase{"multi", REG_MULTI_SZ,
                                                  Utf16Bytes(std::u16string(u"RPCSS\0Two\0", 10))},
                                         SizeCase{"dword", REG_DWORD, {0x13, 0x5A, 0, 0}},
                                         SizeCase{"qword", REG_QWORD, {1, 2, 3, 4, 5, 6, 7, 8}},
                                         SizeCase{"binary", REG_BINARY, {0, 0xFF, 0x10}}),
                         [](const testing::TestParamInfo<SizeCase>& info) { return std::string(info.param.label); });

TEST(Registry, KeyNameTooLongForTheBufferGivesMoreData)
{
    Key key;
    ASSERT_EQ(Create(HKEY_LOCAL_MACHINE, u"SYSTEM\\Names\\LongerName", key), ERROR_SUCCESS);
    Key parent;
    ASSERT_EQ(Open(HKEY_LOCAL_MACHINE, u"SYSTEM\\Names", parent), ERROR_SUCCESS);
    WCHAR name[16];
    DWORD length = 10;  // "LongerName" needs 11
    EXPECT_EQ(RegEnumKeyExW(parent.Get(), 0, name, &length, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
    // The room passed in counts the terminator, but the length returned does not: 11 goes in and
    // 10 comes out.
    length = 11;
    EXPECT_EQ(RegEnumKeyExW(parent.Get(), 0, name, &length, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
    EXPECT_EQ(length, 10u);
    // The parent has a single subkey, so index 1 is already past the end.
    EXPECT_EQ(RegEnumKeyExW(parent.Get(), 1, name, &length, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);

    DWORD subKeys = 0, longest = 0, values = 0, longestValueName = 0, largest = 0;
    ASSERT_EQ(j82test::SetString(parent.Get(), u"Text", u"abc"), ERROR_ACCESS_DENIED);  // opened for reading
    ASSERT_EQ(j82test::SetString(key.Get(), u"Text", u"abc"), ERROR_SUCCESS);
    ASSERT_EQ(RegQueryInfoKeyW(key.Get(), nullptr, nullptr, nullptr, &subKeys, &longest, nullptr, &values,
                               &longestValueName, &largest, nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(subKeys, 0u);
    EXPECT_EQ(values, 1u);
    EXPECT_EQ(longestValueName, 4u);
    // The largest value is counted in bytes with its terminator, (3 + 1) * 2 = 8, while the
    // longest names are counted in characters without one.
    EXPECT_EQ(largest, 8u);
    ASSERT_EQ(RegQueryInfoKeyW(parent.Get(), nullptr, nullptr, nullptr, &subKeys, &longest, nullptr, &values, nullptr,
                               nullptr, nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(subKeys, 1u);
    EXPECT_EQ(longest, 10u);
    EXPECT_EQ(values, 0u);
}

TEST(Registry, DeletingKeysTreesAndValues)
{
    Key key;
    ASSERT_EQ(Create(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Tree\\A\\B", key), ERROR_SUCCESS);
    ASSERT_EQ(j82test::SetDword(key.Get(), u"v", 1), ERROR_SUCCESS);
    {
        Key other;
        ASSERT_EQ(Create(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Tree\\C", other), ERROR_SUCCESS);
    }

    // Deletion ignores case as well, so the second call finds nothing left to delete.
    EXPECT_EQ(RegDeleteValueW(key.Get(), u"V"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteValueW(key.Get(), u"v"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Tree\\A"), ERROR_ACCESS_DENIED);  // has a subkey
    EXPECT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Tree\\Missing"), ERROR_FILE_NOT_FOUND);
    // Unlike RegDeleteKeyW this removes A together with its subkey B, and the sibling C stays. The
    // handle in key still refers to the deleted B.
    EXPECT_EQ(RegDeleteTreeW(HKEY_LOCAL_MACHINE, u"software\\tree\\a"), ERROR_SUCCESS);
    EXPECT_EQ(SubKeys(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Tree"), std::vector<std::u16string>{u"C"});

    // A handle to a deleted key stays valid but reaches nothing.
    EXPECT_EQ(j82test::SetDword(key.Get(), u"v", 1), ERROR_KEY_DELETED);

    Key tree;
    ASSERT_EQ(Open(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Tree", tree, KEY_ALL_ACCESS), ERROR_SUCCESS);
    ASSERT_EQ(j82test::SetDword(tree.Get(), u"kept?", 1), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteTreeW(tree.Get(), nullptr), ERROR_SUCCESS);  // empties the key itself
    EXPECT_TRUE(SubKeys(tree.Get()).empty());
    // Starts at 1 so that the 0 expected below can only come from the call.
    DWORD values = 1;
    ASSERT_EQ(RegQueryInfoKeyW(tree.Get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr,
                               nullptr, nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(values, 0u);
    // The key itself outlived the tree deletion, and being empty it can now be deleted by the
    // plain call.
    EXPECT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Tree"), ERROR_SUCCESS);
}

TEST(Registry, BadHandlesAndPaths)
{
    Key key;
    EXPECT_EQ(Create(HKEY_LOCAL_MACHINE, u"\\SOFTWARE\\X", key), ERROR_BAD_PATHNAME);
    EXPECT_EQ(Open(HKEY_LOCAL_MACHINE, u"SOFTWARE\\NotThere", key), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(key.Get(), nullptr);
    // One part of a key path may have at most 255 characters, and this one has 256.
    EXPECT_EQ(Create(HKEY_LOCAL_MACHINE, (u"SOFTWARE\\" + std::u16string(256, u'x')).c_str(), key),
              ERROR_INVALID_PARAMETER);
    HKEY bogus = reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x1234));
    EXPECT_EQ(RegCloseKey(bogus), ERROR_INVALID_HANDLE);
    EXPECT_EQ(j82test::SetDword(bogus, u"v", 1), ERROR_INVALID_HANDLE);
    // Closing a predefined root succeeds without ending its use: the open below still goes through
    // it.
    EXPECT_EQ(RegCloseKey(HKEY_LOCAL_MACHINE), ERROR_SUCCESS);

    // A raw handle is used so that the test itself makes both closes, the second of which must be
    // refused.
    HKEY opened = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE", 0, KEY_READ, &opened), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(opened), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(opened), ERROR_INVALID_HANDLE);
}

TEST(Registry, CurrentUserIsTheUsersKeyUnderHkeyUsers)
{
    Key key;
    ASSERT_EQ(Create(HKEY_CURRENT_USER, u"Software\\Lumexa\\FWUpdater\\J82", key), ERROR_SUCCESS);
    ASSERT_EQ(j82test::SetDword(key.Get(), u"NotAsking", 2), ERROR_SUCCESS);
    // HKEY_CURRENT_USER is the key under HKEY_USERS named by the user's SID, so the same subkey
    // must be reachable by this path.
    const std::u16string viaUsers = platform::CurrentUserSidText() + u"\\Software\\Lumexa\\FWUpdater";
    EXPECT_EQ(SubKeys(HKEY_USERS, viaUsers.c_str()), std::vector<std::u16string>{u"J82"});
    // The marker means the key could not be opened, which differs from the empty list of a key
    // without subkeys. The write must not have reached the machine's Software key.
    EXPECT_EQ(SubKeys(HKEY_LOCAL_MACHINE, u"Software\\Lumexa"), std::vector<std::u16string>{u"<cannot open>"});
}

TEST(Registry, EachSystemRootHasItsOwnRegistry)
{
    Key key;
    ASSERT_EQ(Create(HKEY_LOCAL_MACHINE, u"SOFTWARE\\PerRoot", key), ERROR_SUCCESS);
    {
        // Another system root is in force until the end of this block, after which the first one
        // applies again.
        j82test::SystemRootGuard other;
        Key none;
        EXPECT_EQ(Open(HKEY_LOCAL_MACHINE, u"SOFTWARE\\PerRoot", none), ERROR_FILE_NOT_FOUND);
        Key there;
        ASSERT_EQ(Create(HKEY_LOCAL_MACHINE, u"SOFTWARE\\OnlyThere", there), ERROR_SUCCESS);
        // A handle keeps the registry it was opened in.
        EXPECT_EQ(j82test::SetDword(key.Get(), u"stillHere", 1), ERROR_SUCCESS);
    }
    Key back;
    EXPECT_EQ(Open(HKEY_LOCAL_MACHINE, u"SOFTWARE\\PerRoot", back), ERROR_SUCCESS);
    EXPECT_EQ(Open(HKEY_LOCAL_MACHINE, u"SOFTWARE\\OnlyThere", back), ERROR_FILE_NOT_FOUND);
    DWORD size = 0;
    // A size query is enough to show that the value written inside the block landed in the first
    // root's registry.
    EXPECT_EQ(RegQueryValueExW(key.Get(), u"stillHere", nullptr, nullptr, nullptr, &size), ERROR_SUCCESS);
}

}  // namespace
