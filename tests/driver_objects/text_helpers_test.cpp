#include <gtest/gtest.h>

#include "driver/lld_text_helpers.h"

namespace {

TEST(FormatByteList, ShowsAtMostTenBytes)
{
    const BYTE bytes[12] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0xAB, 0xCD};
    struct Row {
        size_t length;
        std::u16string text;
    } rows[] = {
        {0, u""},
        {3, u"0x00,0x01,0x02"},
        {10, u"0x00,0x01,0x02,0x03,0x04,0x05,0x06,0x07,0x08,0x09"},
        {11, u"0x00,0x01,0x02,0x03,0x04,0x05,0x06,0x07,0x08,0x09 (...)"},
        {12, u"0x00,0x01,0x02,0x03,0x04,0x05,0x06,0x07,0x08,0x09 (...)"},
    };
    for (const auto& r : rows) EXPECT_EQ(FormatByteList(bytes, r.length), r.text) << r.length;
}

TEST(NorthAmericanLocale, ByGeographicId)
{
    struct Row {
        DWORD geo;
        bool northAmerican;
    } rows[] = {{39, true}, {166, true}, {244, true}, {94, false}, {0, true}};
    for (const auto& r : rows) {
        platform::SetSystemGeoId(r.geo);
        EXPECT_EQ(IsNorthAmericanLocale(), r.northAmerican) << r.geo;
    }
    platform::SetSystemGeoId(244);
}

}  // namespace
