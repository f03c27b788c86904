/*
 * Checks the JPEG quantization tables from the quality setting to the stored result. A quality
 * becomes a percentage scale, the scale turns the base tables into a pair of 64-entry tables laid
 * end to end, luminance first, and a store hands each half out again. Fixed numbers pin the
 * rounding and the limits, and libjpeg serves as the reference over the whole range of window
 * qualities. The zigzag order is checked by its geometry instead of against a second copy of the
 * table.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>

#include "driver/jpeg/jpeg_quantization.h"
#include "driver/jpeg/jpeg_quantization_store.h"
#include "driver/jpeg/jpeg_zigzag.h"
#include "tests/common/jpeg/libjpeg_codec.h"

namespace {

TEST(JpegTableScale, FollowsTheWindowQuality)
{
    struct Case {
        int quality;
        int scale;
    };
    const Case cases[] = {{75, 50}, {24, 208}, {50, 100}, {92, 16}, {49, 102}, {51, 98}, {25, 200}, {1, 5000}};
    // Below 50 the scale is 5000 / Q in whole numbers, so 24 gives 208; from 50 on it is 200 - 2Q,
    // so 92 gives 16.
    for (const Case& c : cases) EXPECT_EQ(JpegTableScale(static_cast<BYTE>(c.quality)), c.scale) << "Q = " << c.quality;
}

// Zero gives the same scale as quality 1.
TEST(JpegTableScale, QualityZeroDoesNotDivideByZero) { EXPECT_EQ(JpegTableScale(0), 5000); }

TEST(QuantizationTables, ScaleHundredGivesTheBaseTablesUnchanged)
{
    QuantizationTablePair tables{};
    BuildQuantizationTables(JpegTableScale(50), tables);
    EXPECT_TRUE(std::equal(kBaseLuminanceQuantization.begin(), kBaseLuminanceQuantization.end(), tables.begin()));
    EXPECT_TRUE(
        std::equal(kBaseChrominanceQuantization.begin(), kBaseChrominanceQuantization.end(), tables.begin() + 64));
    EXPECT_EQ(tables[0], 16);
    EXPECT_EQ(tables[63], 99);
    EXPECT_EQ(tables[64], 17);
}

TEST(QuantizationTables, ExtremesOfTheQualityRange)
{
    QuantizationTablePair tables{};
    BuildQuantizationTables(JpegTableScale(92), tables);
    EXPECT_EQ(tables[0], 3);  // (16 x 16 + 50) / 100
    BuildQuantizationTables(JpegTableScale(24), tables);
    // Even the largest base entry at the lowest window quality stays below 255, so the upper limit
    // does not come into play in that range.
    EXPECT_EQ(*std::max_element(tables.begin(), tables.end()), 252);  // (121 x 208 + 50) / 100
}

TEST(QuantizationTables, EntriesAreHeldToOneByte)
{
    // (121 x 5000 + 50) / 100 is 6050, far above what a byte can hold.
    EXPECT_EQ(ScaledQuantizationEntry(121, 5000), 255);
    EXPECT_EQ(ScaledQuantizationEntry(10, 1), 1);    // (10 + 50) / 100 = 0
    EXPECT_EQ(ScaledQuantizationEntry(99, -56), 1);  // quality above 100
}

// libjpeg derives its tables from the same base tables and scale rule; every
// quality the settings model can give must produce the same tables.
TEST(QuantizationTables, MatchLibjpegForEveryWindowQuality)
{
    for (int quality = 24; quality <= 92; ++quality) {
        QuantizationTablePair tables{};
        BuildQuantizationTables(JpegTableScale(static_cast<BYTE>(quality)), tables);
        std::uint16_t luminance[64];
        std::uint16_t chrominance[64];
        j82test::LibjpegQualityTables(quality, luminance, chrominance);
        for (int i = 0; i < 64; ++i) {
            ASSERT_EQ(tables[i], luminance[i]) << "Q = " << quality << ", entry " << i;
            ASSERT_EQ(tables[64 + i], chrominance[i]) << "Q = " << quality << ", entry " << i;
        }
    }
}

TEST(ZigZagOrder, WalksTheAntiDiagonalsAlternately)
{
    std::array<bool, 64> seen{};
    for (size_t k = 0; k < 64; ++k) {
        const int index = kJpegZigZagOrder[k];
        // Sixty-four steps without a repeat must visit all 64 positions, so this check also proves
        // that none is left out.
        ASSERT_FALSE(seen[index]) << "index " << index << " twice";
        seen[index] = true;
        if (k == 0) continue;
        const int prev = kJpegZigZagOrder[k - 1];
        const int row = index / 8, col = index % 8, prevRow = prev / 8, prevCol = prev % 8;
        const int diagonal = row + col, prevDiagonal = prevRow + prevCol;
        // Index 1 is row 0, column 1 and index 8 is row 1, column 0. Both lie on diagonal 1, which
        // is odd, so the step between them goes down one row.
        ASSERT_TRUE(diagonal == prevDiagonal || diagonal == prevDiagonal + 1) << "step " << k;
        if (diagonal == prevDiagonal) {
            // Even diagonals run up and to the right, odd ones down and to the left.
            const int step = diagonal % 2 == 0 ? -1 : 1;
            ASSERT_EQ(row, prevRow + step) << "step " << k;
        }
    }
}

TEST(QuantizationTableStore, KeepsWhatWasSentPerObject)
{
    QuantizationTablePair fine{};
    QuantizationTablePair coarse{};
    BuildQuantizationTables(16, fine);
    BuildQuantizationTables(208, coarse);
    JpegQuantizationTableStore first;
    JpegQuantizationTableStore second;
    const BYTE* table = nullptr;
    // The entry count is 64 even before anything is stored; an empty store shows only in its zero
    // entries.
    EXPECT_EQ(first.GetLuminance(&table), 64u);
    EXPECT_EQ(table[0], 0) << "nothing stored yet";

    // Both stores are filled before either is read back, so storage shared between the objects
    // would show the coarse values in the first.
    first.Store(fine);
    second.Store(coarse);
    EXPECT_EQ(first.GetLuminance(&table), 64u);
    EXPECT_TRUE(std::equal(table, table + 64, fine.begin()));
    EXPECT_EQ(first.GetChrominance(&table), 64u);
    EXPECT_TRUE(std::equal(table, table + 64, fine.begin() + 64));
    EXPECT_EQ(second.GetLuminance(&table), 64u);
    EXPECT_TRUE(std::equal(table, table + 64, coarse.begin()));
}

}  // namespace
