/*
 * Checks resources compiled into the test's own module: an XML file found by number and type, and
 * strings loaded by id. Lookups go through the module's handle or through null, which must give
 * the same answers here.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "platform/base/string_table.h"
#include "platform/windows.h"

namespace {

TEST(Resources, EmbeddedXmlIsUtf16WithByteOrderMarkInItsModule)
{
    HMODULE self = ThisModuleHandle();
    ASSERT_NE(self, nullptr);
    HRSRC found = FindResourceW(self, MAKEINTRESOURCEW(42), u"XML");
    ASSERT_NE(found, nullptr);
    // A null module finds the same entry, and the type name is matched ignoring case.
    EXPECT_EQ(FindResourceW(nullptr, MAKEINTRESOURCEW(42), u"xml"), found);
    const DWORD size = SizeofResource(self, found);
    const auto* bytes = static_cast<const unsigned char*>(LockResource(LoadResource(self, found)));
    ASSERT_GE(size, 2u);
    EXPECT_EQ(bytes[0], 0xFF);
    EXPECT_EQ(bytes[1], 0xFE);
    // The first two bytes are the byte order mark FF FE, so the text has (size - 2) / 2 units.
    std::u16string text((size - 2) / 2, 0);
    std::memcpy(text.data(), bytes + 2, size - 2);
    EXPECT_EQ(text, u"<Sample>grüße</Sample>\n");

    EXPECT_EQ(FindResourceW(self, MAKEINTRESOURCEW(43), u"XML"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_RESOURCE_NAME_NOT_FOUND);
    EXPECT_EQ(FindResourceW(self, MAKEINTRESOURCEW(42), u"HTML"), nullptr);
}

// Windows groups string ids in blocks of 16. 100 and 101 fall in block 100 / 16 = 6 and 117 in
// block 7, so 102 is a gap in a present block, while 5000 falls in block 312, which has no entry.
const platform::ModuleStringTable g_strings{{100, u"J82HQ"}, {101, u""}, {117, u"second block"}};

TEST(Resources, StringsComeFromTheModulesStringTable)
{
    WCHAR buffer[16] = {u'x'};
    EXPECT_EQ(LoadStringW(ThisModuleHandle(), 100, buffer, 16), 5);
    EXPECT_EQ(std::u16string(buffer), u"J82HQ");
    EXPECT_EQ(LoadStringW(nullptr, 117, buffer, 16), 12);
    EXPECT_EQ(std::u16string(buffer), u"second block");
    // Cut to the buffer, with its zero.
    EXPECT_EQ(LoadStringW(nullptr, 117, buffer, 4), 3);
    EXPECT_EQ(std::u16string(buffer), u"sec");
    // Size 0: a pointer to the string itself.
    const WCHAR* direct = nullptr;
    // With size 0 the buffer argument is really the address of a pointer. The text is compared by
    // its returned length, not by a terminator.
    EXPECT_EQ(LoadStringW(nullptr, 100, reinterpret_cast<LPWSTR>(&direct), 0), 5);
    EXPECT_EQ(std::u16string(direct, 5), u"J82HQ");
    // Empty, absent in a present block, in an absent block.
    for (const UINT id : {101u, 102u, 5000u}) {
        // A leftover x would show that the call had not written the terminator.
        buffer[0] = u'x';
        EXPECT_EQ(LoadStringW(nullptr, id, buffer, 16), 0) << id;
        EXPECT_EQ(buffer[0], 0) << id;
    }
}

}  // namespace
