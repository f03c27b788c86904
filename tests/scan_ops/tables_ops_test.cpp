// The tables sent with a window, as the engine's command log saw them and
// as the engine kept them.
#include <gtest/gtest.h>

#include <numeric>

#include "tests/scan_ops/scan_ops_fixture.h"

namespace scanops {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The count is clamped to the size, so a payload that is too short gives a failed comparison and
// not a read past its end.
Bytes Head(const Bytes& bytes, std::size_t n)
{
    return Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(std::min(n, bytes.size())));
}

// A start beyond the end gives an empty result, for the same reason as in Head.
Bytes Tail(const Bytes& bytes, std::size_t from)
{
    return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(std::min(from, bytes.size())), bytes.end());
}

// Values wrap at 256: with seed 1 the entry 255 is 0. Different seeds give tables that differ in
// every entry, so swapped channels show up.
Bytes Table(std::size_t n, std::uint8_t seed)
{
    Bytes t(n);
    for (std::size_t i = 0; i < n; ++i) t[i] = static_cast<std::uint8_t>(i + seed);
    return t;
}

class TablesOpsTest : public ScanOpsTest {};

// Sends three distinct tables through each command set and checks three things per channel: the
// command block, the data that followed it, and the table the engine ended up with.
TEST_F(TablesOpsTest, GammaTablesOfBothGenerations)
{
    const Bytes red = Table(256, 0), green = Table(256, 1), blue = Table(256, 2);
    for (const bool newCommandSet : {true, false}) {
        SCOPED_TRACE(newCommandSet ? "second" : "classic");
        Bind(newCommandSet);
        // Cleared after Bind, so that Commands() holds only what the send below causes.
        sim::CommandLog::Instance().Clear();
        const bool sent = newCommandSet ? engine.SendGammaTablesNew(red, green, blue, 256)
                                        : engine.SendGammaTables(red, green, blue, 256);
        ASSERT_TRUE(sent);

        const auto seen = Commands();
        ASSERT_EQ(seen.size(), 3u);
        for (std::uint8_t channel = 0; channel < 3; ++channel) {
            SCOPED_TRACE(int{channel});
            const Bytes& table = channel == 0 ? red : channel == 1 ? green : blue;
            if (newCommandSet) {
                // The length in bytes 9 and 10 is 0x0108 = 264, the 256 table bytes plus an 8-byte
                // header. The block is the same for each channel.
                EXPECT_EQ(seen[channel].block, (Bytes{0xAA, 0, 0, 0, 0x81, 0, 0, 0, 0, 0x01, 0x08, 0}));
                // The header repeats the 264 in bytes 3 and 4 and names the channel in byte 6; the
                // table starts right after it.
                EXPECT_EQ(Head(seen[channel].dataOut, 8), (Bytes{0, 0, 0, 0x01, 0x08, 0, channel, 0x10}));
                EXPECT_EQ(Tail(seen[channel].dataOut, 8), table);
            } else {
                // Here the channel stands in byte 5 of the block and the length is the bare 0x0100
                // = 256, as the table goes out without a header.
                EXPECT_EQ(seen[channel].block, (Bytes{0x2A, 0, 0x81, 0, 0, channel, 0, 0x01, 0x00, 0}));
                EXPECT_EQ(seen[channel].dataOut, table);
            }
            EXPECT_EQ(EngineSetup().gammaTables[channel], table);
        }
    }
}

// Checks the length limits of the gamma sends. A refused call must leave the log empty, since a
// failure after the first channel would leave the engine with tables from two different sets.
TEST_F(TablesOpsTest, GammaLengthsTheEngineCannotTakeAreRefusedBeforeAnythingIsSent)
{
    Bind(true);
    struct Case {
        std::size_t tableBytes;
        DWORD length;
        bool sent;
    };
    // The payload is the length plus the 8-byte header: 0xFFF7 + 8 = 0xFFFF still fits in 16 bits,
    // while 0xFFFFFFF8 + 8 is 0 in 32-bit arithmetic and would pass a check made after the
    // addition.
    const Case cases[] = {
        {0xFFF7, 0xFFF7, true},   // payload 0xFFFF: the largest the length field holds
        {0xFFF8, 0xFFF8, false},  // payload 0x10000
        {16, 0xFFFFFFF8, false},  // would wrap to 0 in 32 bits
        {100, 256, false},        // tables shorter than the length
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "length " << c.length);
        sim::CommandLog::Instance().Clear();
        // Reset so that the code left by an earlier refusal can't satisfy the check of this one.
        engine.m_dwLastError = 0;
        const Bytes table = Table(c.tableBytes, 9);
        EXPECT_EQ(engine.SendGammaTablesNew(table, table, table, c.length), c.sent);
        EXPECT_EQ(Commands().size(), c.sent ? 3u : 0u);
        if (!c.sent) {
            EXPECT_EQ(engine.m_dwLastError, 15u);
        }
    }
    // The classic form refuses short tables the same way.
    Bind(false);
    sim::CommandLog::Instance().Clear();
    const Bytes shortTable = Table(100, 0);
    EXPECT_FALSE(engine.SendGammaTables(shortTable, shortTable, shortTable, 256));
    EXPECT_TRUE(Commands().empty());
}

// Sends the same matrix twice per command set and checks the byte order on the wire, the caller's
// copy and the values the engine decoded.
TEST_F(TablesOpsTest, ColourMatrixOfBothGenerationsLeavesTheCallersMatrix)
{
    // Most entries have two different bytes, so a wrong byte order changes what is sent.
    const EngineColourMatrix matrix{0x0123, 0x0456, 0x0789, 0x0ABC, 0x0DEF, 0x0100, 0x0010, 0x0001, 0x0FFF};
    for (const bool newCommandSet : {true, false}) {
        SCOPED_TRACE(newCommandSet ? "second" : "classic");
        Bind(newCommandSet);
        sim::CommandLog::Instance().Clear();
        // The calls get this copy, so any change they made to it would show against matrix.
        EngineColourMatrix sentMatrix = matrix;
        ASSERT_TRUE(newCommandSet ? engine.SendMatrixNew(sentMatrix) : engine.SendMatrix(sentMatrix));
        // Sent twice in a row (as the scan preparation does), the second
        // send carries the same bytes.
        ASSERT_TRUE(newCommandSet ? engine.SendMatrixNew(sentMatrix) : engine.SendMatrix(sentMatrix));
        EXPECT_EQ(sentMatrix, matrix);

        const auto seen = Commands();
        ASSERT_EQ(seen.size(), 2u);
        if (newCommandSet) {
            // The length 22 is a 4-byte header plus nine 16-bit entries. The entries go low byte
            // first: 0x0123 is sent as 0x23, 0x01.
            EXPECT_EQ(seen[0].block, (Bytes{0xAA, 0, 0, 0, 0x83, 0, 0, 0, 0, 0, 22, 0}));
            EXPECT_EQ(seen[0].dataOut, (Bytes{0,    0,    2,    22,   0x23, 0x01, 0x56, 0x04, 0x89, 0x07, 0xBC,
                                              0x0A, 0xEF, 0x0D, 0x00, 0x01, 0x10, 0x00, 0x01, 0x00, 0xFF, 0x0F}));
        } else {
            // Only the 18 bytes of entries are sent, high byte first, so 0x0123 goes out as 0x01,
            // 0x23.
            EXPECT_EQ(seen[0].block, (Bytes{0x2A, 0, 0x83, 0, 0x0D, 0x0A, 0, 0, 18, 0}));
            EXPECT_EQ(seen[0].dataOut, (Bytes{0x01, 0x23, 0x04, 0x56, 0x07, 0x89, 0x0A, 0xBC, 0x0D, 0xEF, 0x01, 0x00,
                                              0x00, 0x10, 0x00, 0x01, 0x0F, 0xFF}));
        }
        // A byte swap left behind in the caller's matrix by the first send would turn up here as
        // reversed pairs.
        EXPECT_EQ(seen[1].dataOut, seen[0].dataOut);
        ASSERT_TRUE(EngineSetup().colourMatrix.has_value());
        EXPECT_EQ(*EngineSetup().colourMatrix, matrix);
    }
}

// Both quantisation tables travel in one command; the checks cover the block, the payload and how
// the engine splits it.
TEST_F(TablesOpsTest, JPEGQuantisationTablesOfBothGenerations)
{
    JPEGQuantizationTables tables{};
    // The 128 values run from 200 down to 73 without a repeat, so a shifted or swapped table can't
    // compare equal.
    for (std::size_t i = 0; i < tables.size(); ++i) tables[i] = static_cast<std::uint8_t>(200 - i);
    const Bytes expected(tables.begin(), tables.end());
    for (const bool newCommandSet : {true, false}) {
        SCOPED_TRACE(newCommandSet ? "second" : "classic");
        Bind(newCommandSet);
        sim::CommandLog::Instance().Clear();
        ASSERT_TRUE(newCommandSet ? engine.SendJPEGQuantizationTablesNew(tables)
                                  : engine.SendJPEGQuantizationTables(tables));
        const auto seen = Commands();
        ASSERT_EQ(seen.size(), 1u);
        if (newCommandSet) {
            // The length 132 is a 4-byte header plus the 128 table bytes, and the header's last
            // byte repeats it.
            EXPECT_EQ(seen[0].block, (Bytes{0xAA, 0, 0, 0, 0x8B, 0, 0, 0, 0, 0, 132, 0}));
            EXPECT_EQ(Head(seen[0].dataOut, 4), (Bytes{0, 0, 0x64, 132}));
            EXPECT_EQ(Tail(seen[0].dataOut, 4), expected);
        } else {
            // Bytes 4 and 5 are 0x0A, 0x0D, the reverse of the classic matrix command's 0x0D,
            // 0x0A, so the two blocks can't share that pair.
            EXPECT_EQ(seen[0].block, (Bytes{0x2A, 0, 0x8B, 0, 0x0A, 0x0D, 0, 0, 128, 0}));
            EXPECT_EQ(seen[0].dataOut, expected);
        }
        const auto kept = EngineSetup().jpegTables;
        ASSERT_TRUE(kept.has_value());
        // The first 64 bytes are the luminance table and the remaining 64 the chrominance table.
        EXPECT_EQ(Bytes(kept->luminance.begin(), kept->luminance.end()), Head(expected, 64));
        EXPECT_EQ(Bytes(kept->chrominance.begin(), kept->chrominance.end()), Tail(expected, 64));
    }
}

// Checks how much of a 32-bit length each form carries, and which of the engine's two slots it
// lands in.
TEST_F(TablesOpsTest, TruncationLengths)
{
    // The halves differ, so the value kept tells which of them was sent.
    constexpr DWORD kLength = 0x00010002;  // high half 1, low half 2
    struct Case {
        bool newCommandSet;
        bool longFormat;
        bool flag;
        Bytes block;
        Bytes payload;
        std::uint32_t kept;
    };
    // Classic with the long format on sends the low half alone, so the engine keeps 2. With it
    // off, both halves go, low half first, and the engine keeps 0x00010002. The second command set
    // puts the low half in bytes 6 and 7 of a 10-byte payload, and again 2 is kept. The flag picks
    // data type 0x96 over 0x95.
    const Case cases[] = {
        {false, true, true, {0x2A, 0, 0x96, 0, 0, 1, 0, 0, 2, 0}, {0x00, 0x02}, 2},
        {false, false, false, {0x2A, 0, 0x95, 0, 0, 1, 0, 0, 4, 0}, {0x00, 0x02, 0x00, 0x01}, kLength},
        {true, false, true, {0xAA, 0, 0, 0, 0x96, 0, 0, 0, 0, 0, 10, 0}, {0, 0, 0x64, 10, 0, 1, 0x00, 0x02, 0, 0}, 2},
        {true, false, false, {0xAA, 0, 0, 0, 0x95, 0, 0, 0, 0, 0, 10, 0}, {0, 0, 0x64, 10, 0, 1, 0x00, 0x02, 0, 0}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.newCommandSet ? "second" : "classic") << " long " << c.longFormat
                                        << " flag " << c.flag);
        Bind(c.newCommandSet);
        engine.m_bLongFormat = c.longFormat;
        sim::CommandLog::Instance().Clear();
        // Both slots are emptied first, so a length kept from an earlier case can't pass for this
        // one's.
        device.Engine().UpdateScanSetup([](sim::ScanSetupState& s) {
            s.truncationLengthA.reset();
            s.truncationLengthB.reset();
        });
        ASSERT_TRUE(c.newCommandSet ? engine.SendTruncLenNew(c.flag, kLength) : engine.SendTruncLen(c.flag, kLength));
        const auto seen = Commands();
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].block, c.block);
        EXPECT_EQ(seen[0].dataOut, c.payload);
        const auto setup = EngineSetup();
        EXPECT_EQ(c.flag ? setup.truncationLengthB : setup.truncationLengthA, std::optional<std::uint32_t>(c.kept));
        // The slot that the flag did not pick must still be empty.
        EXPECT_FALSE((c.flag ? setup.truncationLengthA : setup.truncationLengthB).has_value());
    }
}

TEST_F(TablesOpsTest, ImageProcessingParametersOnlyInTheSecondGeneration)
{
    ImageProcessingRecord record{};
    // Byte i holds 0x40 + i, so each byte that the send replaces differs from what the caller put
    // there.
    std::iota(record.begin(), record.end(), std::uint8_t{0x40});
    Bind(true);
    ASSERT_TRUE(engine.SendIPNew(record));
    const auto seen = Commands();
    ASSERT_EQ(seen.size(), 1u);
    // The length 68 is the record itself: its first bytes serve as the header and none are added.
    EXPECT_EQ(seen[0].block, (Bytes{0xAA, 0, 0, 0, 0x98, 0, 0, 0, 0, 0, 68, 0}));
    Bytes expected(record.begin(), record.end());
    // Bytes 2 to 5 are filled in on the way out, byte 3 with the record's length of 68; the rest
    // goes as the caller gave it.
    expected[2] = 2;
    expected[3] = 68;
    expected[4] = 0;
    expected[5] = 0;
    EXPECT_EQ(seen[0].dataOut, expected);
    EXPECT_EQ(EngineSetup().imageProcessing, expected);
    EXPECT_EQ(record[2], 0x42);  // the caller's record as it was

    Bind(false);
    sim::CommandLog::Instance().Clear();
    // With the classic command set the call fails before any command goes out, and the reason is
    // left as code 56.
    EXPECT_FALSE(engine.SendIPNew(record));
    EXPECT_TRUE(Commands().empty());
    EXPECT_EQ(engine.m_dwLastError, 56u);
}

}  // namespace
}  // namespace scanops
