#include <gtest/gtest.h>

#include <cstring>

#include "platform/windows.h"

namespace {

TEST(Resources, EmbeddedXmlIsUtf16WithByteOrderMarkInItsModule)
{
    HMODULE self = ThisModuleHandle();
    ASSERT_NE(self, nullptr);
    HRSRC found = FindResourceW(self, MAKEINTRESOURCEW(42), u"XML");
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(FindResourceW(nullptr, MAKEINTRESOURCEW(42), u"xml"), found);
    const DWORD size = SizeofResource(self, found);
    const auto* bytes = static_cast<const unsigned char*>(LockResource(LoadResource(self, found)));
    ASSERT_GE(size, 2u);
    EXPECT_EQ(bytes[0], 0xFF);
    EXPECT_EQ(bytes[1], 0xFE);
    std::u16string text((size - 2) / 2, 0);
    std::memcpy(text.data(), bytes + 2, size - 2);
    EXPECT_EQ(text, u"<Sample>grüße</Sample>\n");

    EXPECT_EQ(FindResourceW(self, MAKEINTRESOURCEW(43), u"XML"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_RESOURCE_NAME_NOT_FOUND);
    EXPECT_EQ(FindResourceW(self, MAKEINTRESOURCEW(42), u"HTML"), nullptr);
}

}  // namespace
