/*
 * Checks that BSTRs have the Windows memory layout: a four-byte length in bytes before the text
 * and a zero after it. Strings are allocated, measured and freed through the Sys functions.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "platform/windows.h"

namespace {

std::uint32_t PrefixOf(BSTR s)
{
    std::uint32_t v = 0;
    // The pointer addresses the first character, so the prefix lies just before it. It counts
    // bytes without the terminator: 6 for "abc".
    std::memcpy(&v, reinterpret_cast<const unsigned char*>(s) - 4, 4);
    return v;
}

TEST(Bstr, WindowsLayoutLengthPrefixAndTerminator)
{
    BSTR s = SysAllocString(u"abc");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(PrefixOf(s), 6u);
    EXPECT_EQ(SysStringLen(s), 3u);
    EXPECT_EQ(SysStringByteLen(s), 6u);
    EXPECT_EQ(s[3], 0);
    SysFreeString(s);

    BSTR embedded = SysAllocStringLen(u"a\0b", 3);
    EXPECT_EQ(SysStringLen(embedded), 3u);
    EXPECT_EQ(embedded[2], u'b');
    SysFreeString(embedded);

    // An odd byte count is kept as it is: 3 bytes, but 3 / 2 = 1 whole character.
    BSTR odd = SysAllocStringByteLen("xyz", 3);
    EXPECT_EQ(SysStringByteLen(odd), 3u);
    EXPECT_EQ(SysStringLen(odd), 1u);
    EXPECT_EQ(reinterpret_cast<const char*>(odd)[3], 0);
    SysFreeString(odd);
}

TEST(Bstr, NullAndEmptyAreDifferent)
{
    EXPECT_EQ(SysAllocString(nullptr), nullptr);
    BSTR empty = SysAllocString(u"");
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(SysStringLen(empty), 0u);
    EXPECT_EQ(SysStringLen(nullptr), 0u);
    SysFreeString(empty);
    SysFreeString(nullptr);

    BSTR zeroed = SysAllocStringLen(nullptr, 4);
    ASSERT_NE(zeroed, nullptr);
    // Runs to index 4 inclusive to cover the terminator too.
    for (int i = 0; i <= 4; ++i) EXPECT_EQ(zeroed[i], 0);
    // Reallocation replaces the pointer, so only the new value may be freed.
    EXPECT_TRUE(SysReAllocString(&zeroed, u"hello"));
    EXPECT_EQ(SysStringLen(zeroed), 5u);
    SysFreeString(zeroed);
}

}  // namespace
