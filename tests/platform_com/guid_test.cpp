/*
 * Checks the conversions between a GUID and its text and byte forms, using one sample value whose
 * fields all differ. Text must round-trip through formatting and parsing, bad text must leave the
 * target unchanged, and the bytes must have a fixed order. The last test also covers equality and
 * ordering.
 */
#include <gtest/gtest.h>

#include <array>

#include "platform/base/wide_string.h"
#include "platform/com/com.h"

namespace {

constexpr CLSID kSample = {0x45B835A2, 0x13B9, 0x4254, {0xBD, 0x73, 0x7B, 0x76, 0x07, 0xB1, 0x9E, 0x19}};

TEST(Guids, TextRoundTripsInUpperCaseAndParsesEitherCase)
{
    // Holds 32 digits, 4 hyphens, 2 braces and the closing zero: 39 in all.
    WCHAR text[39];
    ASSERT_EQ(StringFromGUID2(kSample, text, 39), 39);
    EXPECT_EQ(std::u16string(text), u"{45B835A2-13B9-4254-BD73-7B7607B19E19}");

    CLSID parsed{};
    ASSERT_EQ(CLSIDFromString(u"{45b835a2-13b9-4254-bd73-7b7607b19e19}", &parsed), S_OK);
    EXPECT_TRUE(IsEqualGUID(parsed, kSample));
    IID iid{};
    ASSERT_EQ(IIDFromString(text, &iid), S_OK);
    EXPECT_TRUE(IsEqualIID(iid, kSample));

    EXPECT_EQ(StringFromGUID2(kSample, text, 38), 0);  // no room for the zero
    // Null text is no error: it yields the null GUID, replacing the value parsed before.
    EXPECT_EQ(CLSIDFromString(nullptr, &parsed), S_OK);
    EXPECT_TRUE(IsEqualCLSID(parsed, CLSID_NULL));
}

TEST(Guids, MalformedTextIsRefusedAndLeavesTheTargetAlone)
{
    const char16_t* bad[] = {
        u"45B835A2-13B9-4254-BD73-7B7607B19E19",     // no braces
        u"{45B835A2-13B9-4254-BD73-7B7607B19E1}",    // one digit short
        u"{45B835A2-13B9-4254-BD73-7B7607B19E19}x",  // trailing text
        u"{45B835A2-13B9-4254-BD73+7B7607B19E19}",   // wrong separator
        u"{45B835A2-13B9-4254-BD7G-7B7607B19E19}",   // not a hex digit
        u"{45B835A213B94254BD737B7607B19E19}",       // no separators
        u"",
    };
    for (const char16_t* text : bad) {
        // Starts from a real value, so that a parser which cleared or half filled it before
        // failing would be noticed.
        CLSID target = kSample;
        EXPECT_EQ(CLSIDFromString(text, &target), CO_E_CLASSSTRING) << platform::Narrow(text);
        EXPECT_TRUE(IsEqualGUID(target, kSample));
        IID iid = kSample;
        EXPECT_EQ(IIDFromString(text, &iid), E_INVALIDARG);
    }
}

TEST(Guids, BytesHaveTheWindowsLayoutWithLittleEndianNumbers)
{
    std::array<BYTE, 16> bytes{};
    platform::WriteGuidBytes(kSample, bytes.data());
    // The first three fields are reversed, so 0x45B835A2 becomes A2 35 B8 45 and 0x13B9 becomes B9
    // 13; the last eight bytes keep their order.
    const std::array<BYTE, 16> expected = {0xA2, 0x35, 0xB8, 0x45, 0xB9, 0x13, 0x54, 0x42,
                                           0xBD, 0x73, 0x7B, 0x76, 0x07, 0xB1, 0x9E, 0x19};
    EXPECT_EQ(bytes, expected);
    EXPECT_TRUE(IsEqualGUID(platform::ReadGuidBytes(bytes.data()), kSample));

    GUID other = kSample;
    // Changes the last byte from 0x19 to 0x18, which a comparison that stopped early would miss.
    other.Data4[7] ^= 1;
    EXPECT_FALSE(IsEqualGUID(other, kSample));
    // Of two different GUIDs exactly one must sort before the other; which one is left open.
    EXPECT_TRUE(GuidLess()(kSample, other) != GuidLess()(other, kSample));
}

}  // namespace
