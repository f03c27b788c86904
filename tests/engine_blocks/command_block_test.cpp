/*
 * Compares the command blocks sent to the engine with blocks written out byte by byte. The
 * builders come in two forms: classic blocks of 6 or 10 bytes and second-generation blocks of 12.
 * Tables of cases go through ExpectBlocks, which checks content, length and the unused tail
 * together. The last test covers the qualifier that a classic send needs, which is looked up first
 * and then handed to the builder.
 */
#include <gtest/gtest.h>

#include <string>

#include "driver/device/engine_command_block.h"
#include "tests/engine_blocks/byte_list.h"

using j82test::ByteList;
using j82test::Bytes;
using j82test::ToList;

namespace {

// The block is built while the table is set up, so a case holds a finished result; the name only
// serves the failure message.
struct BlockCase {
    std::string name;
    EngineCommandBlock block;
    ByteList expected;
};

// Runs all cases even after a mismatch, since it uses EXPECT and not ASSERT.
void ExpectBlocks(const std::vector<BlockCase>& cases)
{
    for (const BlockCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ToList(c.block.span()), c.expected);
        EXPECT_EQ(c.block.size(), c.expected.size());
        // The array is longer than most blocks; its tail must stay zero so that no stray bytes lie
        // behind a short command.
        for (std::size_t i = c.block.size(); i < EngineCommandBlock::kMaxLength; ++i) {
            EXPECT_EQ(c.block.bytes[i], 0) << "byte " << i << " beyond the block";
        }
    }
}

// The 6-byte blocks that ask for data carry the length in byte 4, the 10-byte ones in bytes 6 to
// 8. A read of 167 bytes thus has 0xA7 in byte 8, and a window of 8 + 48 bytes has 56 there.
TEST(EngineCommandBlocks, ClassicBlocksByteByByte)
{
    ExpectBlocks({
        {"test unit ready", BuildTestUnitReadyBlock(), Bytes({0x00, 0, 0, 0, 0, 0})},
        {"reset unit", BuildResetUnitBlock(), Bytes({0x00, 0, 0, 0, 0, 1})},
        {"request sense long", BuildRequestSenseBlock(true), Bytes({0x03, 0, 0, 0, 32, 0})},
        {"request sense short", BuildRequestSenseBlock(false), Bytes({0x03, 0, 0, 0, 22, 0})},
        {"media check", BuildMediaCheckBlock(2), Bytes({0x08, 0, 0, 2, 1, 0})},
        {"inquiry", BuildInquiryBlock(5), Bytes({0x12, 0, 0, 0, 5, 0})},
        {"reserve unit", BuildReserveUnitBlock(1), Bytes({0x16, 0, 0, 0, 0, 1})},
        {"release unit", BuildReleaseUnitBlock(2), Bytes({0x17, 0, 0, 0, 0, 2})},
        {"scan", BuildScanBlock(), Bytes({0x1B, 0, 0, 0, 0, 0x80})},
        {"read nvram", BuildReadBlock(AVDT_READ_NVRAM, 167), Bytes({0x28, 0, 0x69, 0, 0x0A, 0x0D, 0, 0, 0xA7, 0})},
        {"send nvram", BuildSendBlock(AVDT_SEND_NVRAM, kNVRAMQualifier, 167),
         Bytes({0x2A, 0, 0x85, 0, 0, 0x12, 0, 0, 0xA7, 0})},
        {"set window", BuildSetWindowBlock(8 + 48), Bytes({0x24, 0, 0, 0, 0, 0, 0, 0, 56, 0})},
        {"object position", BuildObjectPositionBlock(), Bytes({0x31, 0, 0, 0, 0, 0, 0, 0, 0, 0})},
    });
}

// Only three bytes are there for the length: 0x01ABCDEF is sent as AB CD EF and 0xFF000010 as 00
// 00 10, the top byte being dropped without an error.
TEST(EngineCommandBlocks, ClassicLengthIsBigEndianAndKeepsItsLow24Bits)
{
    ExpectBlocks({
        {"24 bits", BuildReadBlock(AVDT_IMAGE_DATA, 0x123456), Bytes({0x28, 0, 0, 0, 0x0A, 0x0D, 0x12, 0x34, 0x56, 0})},
        {"above 24 bits", BuildReadBlock(AVDT_IMAGE_DATA, 0x01ABCDEF),
         Bytes({0x28, 0, 0, 0, 0x0A, 0x0D, 0xAB, 0xCD, 0xEF, 0})},
        {"send above 24 bits", BuildSendBlock(AVDT_FLASH_RAM, kFlashRAMQualifier, 0xFF000010),
         Bytes({0x2A, 0, 0x86, 0, 0, 2, 0, 0, 0x10, 0})},
    });
}

// Here the length takes four bytes, 7 to 10, so 0x01ABCDEF is kept whole and 521 becomes 00 00 02
// 09. Bytes 3 and 4 change with the data type. The flag of request sense is turned round on the
// wire: true gives 0 in byte 11, false gives 1.
TEST(EngineCommandBlocks, SecondGenerationBlocksByteByByte)
{
    ExpectBlocks({
        {"read imprinter nvm data", BuildReadNewBlock(AVDT_IMPR_NVM_DATA, 521),
         Bytes({0xA8, 0x00, 0x00, 0x02, 0x0B, 0x00, 0x00, 0x00, 0x00, 0x02, 0x09, 0x00})},
        {"send erp time", BuildSendNewBlock(AVDT_ERP_TIME, 6), Bytes({0xAA, 0, 0, 0x01, 0x0F, 0, 0, 0, 0, 0, 6, 0})},
        {"32-bit length", BuildReadNewBlock(AVDT_IMAGE_DATA, 0x01ABCDEF),
         Bytes({0xA8, 0, 0, 0, 0, 0, 0, 0x01, 0xAB, 0xCD, 0xEF, 0})},
        {"inquiry", BuildInquiryNewBlock(44), Bytes({0xE2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 44, 0})},
        {"request sense asked for", BuildRequestSenseNewBlock(false), Bytes({0xE3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 44, 1})},
        {"request sense of the transport", BuildRequestSenseNewBlock(true),
         Bytes({0xE3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 44, 0})},
        {"set window", BuildSetWindowNewBlock(), Bytes({0xE4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 96, 0})},
        {"reserve unit", BuildReserveUnitNewBlock(1), Bytes({0xE6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1})},
        {"release unit", BuildReleaseUnitNewBlock(2), Bytes({0xE7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2})},
        {"get status", BuildGetStatusNewBlock(3, 1), Bytes({0xE8, 0, 0, 0, 0, 0, 0, 0, 0, 3, 1, 0})},
        {"reset firmware", BuildResetFWNewBlock(), Bytes({0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})},
    });
}

TEST(EngineCommandBlocks, ClassicSendCarriesTheQualifierOfItsDataType)
{
    struct Row {
        EngineDataType type;
        // Matters for the gamma table, where channel 2 shows up as the low qualifier byte.
        std::uint8_t channel;
        std::uint8_t high;
        std::uint8_t low;
    } rows[] = {
        {AVDT_GAMMA_TABLE, 0, 0x00, 0x00},       {AVDT_GAMMA_TABLE, 2, 0x00, 0x02},
        {AVDT_COLOR_MATRIX, 0, 0x0D, 0x0A},      {AVDT_SEND_NVRAM, 0, 0x00, 0x12},
        {AVDT_FLASH_RAM, 0, 0x00, 0x02},         {AVDT_TRUNC_LEN_A, 0, 0x00, 0x01},
        {AVDT_TRUNC_LEN_B, 0, 0x00, 0x01},       {AVDT_JPEG_QUANTIZATION, 0, 0x0A, 0x0D},
        {AVDT_LED_NUMBER, 0, 0x0A, 0x0D},        {AVDT_LAMP, 0, 0x00, 0x00},
        {AVDT_POWER_SAVING_TIME, 0, 0x00, 0x00}, {AVDT_POWER_OFF_TIME, 0, 0x00, 0x00},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "data type 0x" << std::hex << row.type << " channel " << int{row.channel});
        auto qualifier = ClassicSendQualifier(row.type, row.channel);
        // Stops this test before the lookup result is dereferenced; an empty optional has no
        // qualifier to build with.
        ASSERT_TRUE(qualifier.has_value());
        // The length 2 is arbitrary, as only the data type and the qualifier are checked here.
        auto block = BuildSendBlock(row.type, *qualifier, 2);
        EXPECT_EQ(block.bytes[2], row.type);
        EXPECT_EQ(block.bytes[4], row.high);
        EXPECT_EQ(block.bytes[5], row.low);
    }
    // These types have no classic qualifier, so the lookup must come back empty instead of giving
    // a default such as 0, which is a real qualifier for other types.
    EXPECT_FALSE(ClassicSendQualifier(AVDT_ERP_TIME).has_value());
    EXPECT_FALSE(ClassicSendQualifier(AVDT_IMPR_PARAMETER).has_value());
}

}  // namespace
