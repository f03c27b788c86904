/*
 * These tests check how sense replies of both command generations end up in one 32-byte block with
 * its numbers in host order. A classic reply already has the block's layout and is applied to an
 * existing block, while a second-generation reply has another layout and is mapped into a new one.
 * The 24-bit page values need the closest look, because the block stores them in a mixed byte
 * order. Short replies show which fields are then left alone or zero.
 */
#include <gtest/gtest.h>

#include "driver/device/engine_sense_data.h"
#include "tests/engine_blocks/byte_list.h"

using j82test::ByteList;
using j82test::Bytes;
using j82test::ToList;

namespace {

ByteList ClassicLongReply()
{
    return Bytes({0x70, 0x01, 0x25, 0x00, 0x00, 0x12, 0x34, 0x18, 0xC0, 0xC1, 0xC2, 0xC3, 0x80, 0x05, 0x0E, 0xD1,
                  0xD2, 0xD3, 0xE1, 0xE2, 0xE3, 0xE4, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x0A, 0x0B, 0x0C, 0x0D});
}

TEST(SenseData, ClassicReplyKeepsItsBytesWithNumbersInHostOrder)
{
    EngineSenseData sense;
    ApplyClassicSenseReply(sense, ClassicLongReply());
    EXPECT_EQ(sense.Get(SenseField::ErrorCode), 0x70);
    EXPECT_EQ(sense.Get(SenseField::SegNum), 0x01);
    // Byte 2 is 0x25: the low four bits give key 5, and the bit 0x20 is the incorrect-length flag.
    EXPECT_EQ(sense.SenseKey(), 0x05);
    EXPECT_TRUE(sense.IncorrectLength());
    EXPECT_EQ(sense.Get(SenseField::InfoBytes), 0x1234u);
    EXPECT_EQ(sense.Get(SenseField::AddLength), 0x18);
    EXPECT_EQ(ToList(sense.Get(SenseField::CommandInfoBytes)), Bytes({0xC0, 0xC1, 0xC2, 0xC3}));
    EXPECT_EQ(sense.Get(SenseField::ASC), 0x80);
    EXPECT_EQ(sense.Get(SenseField::ASCQ), 0x05);
    EXPECT_EQ(ToList(sense.Get(SenseField::SenseKeySpecific)), Bytes({0xD1, 0xD2, 0xD3}));
    EXPECT_EQ(ToList(sense.Get(SenseField::ASByte)), Bytes({0xE1, 0xE2, 0xE3, 0xE4}));
    EXPECT_EQ(sense.PageValue1(), 0x010203u);
    EXPECT_EQ(sense.PageValue2(), 0x040506u);
    EXPECT_EQ(sense.Get(SenseField::PageValue3), 0x0A0B0C0Du);
    // A page value is stored as its high byte followed by the low 16 bits, low byte first, so
    // 0x010203 lies as 01 03 02. The 32-bit value at the end is simply reversed.
    EXPECT_EQ(ToList(std::span(sense.bytes).subspan(22)),
              Bytes({0x01, 0x03, 0x02, 0x04, 0x06, 0x05, 0x0D, 0x0C, 0x0B, 0x0A}));
}

TEST(SenseData, ShortClassicReplyLeavesThePageValuesAsTheyWere)
{
    EngineSenseData sense;
    sense.SetPageValue1(0x0A0B0C);
    const ByteList reply = ClassicLongReply();
    // The cut falls right before the first page value at byte 22. The value set beforehand must
    // survive, since only received fields are written.
    ApplyClassicSenseReply(sense, std::span(reply).first(22));
    EXPECT_EQ(sense.Get(SenseField::InfoBytes), 0x1234u);
    EXPECT_EQ(sense.PageValue1(), 0x0A0B0Cu);
    EXPECT_EQ(sense.Get(SenseField::PageValue3), 0u);
}

TEST(SenseData, SecondGenerationReplyIsMappedIntoTheBlock)
{
    ByteList reply(44, 0);
    for (std::size_t i = 0; i < reply.size(); ++i) {
        // The values run from 0x10 to 0x3B, so subtracting 0x10 from a byte of the result gives
        // its place in the reply: 0x1C came from byte 12.
        reply[i] = static_cast<std::uint8_t>(0x10 + i);  // every byte its own value
    }
    EngineSenseData sense = ConvertSenseNewReply(reply);
    const ByteList golden = Bytes({
        0x14, 0x00, 0x15,              // ErrorCode (reply 4), SegNum, SenseKey (reply 5)
        0x1C, 0x1B, 0x1A, 0x19,        // InfoBytes: reply 9-12 big-endian
        0x00, 0x00, 0x00, 0x00, 0x00,  // AddLength, CommandInfo
        0x17, 0x18,                    // ASC, ASCQ (reply 7, 8)
        0x00, 0x00, 0x00, 0x00,        // FRU, SenseKeySpecific
        0x34, 0x33, 0x32, 0x31,        // ASByte: reply 33-36 big-endian
        0x24, 0x26, 0x25,              // page value 1: reply 19-22 as a number, its bits 16-23, then 0-15
        0x28, 0x2A, 0x29,              // page value 2: reply 23-26
        0x2E, 0x2D, 0x2C, 0x2B,        // page value 3: reply 27-30
    });
    EXPECT_EQ(ToList(sense.bytes), golden);
    EXPECT_EQ(sense.Get(SenseField::InfoBytes), 0x191A1B1Cu);
    // Reply bytes 19-22 are 23 24 25 26. Only 24 bits fit in the block, so the leading 0x23 is
    // dropped.
    EXPECT_EQ(sense.PageValue1(), 0x242526u);
    EXPECT_EQ(sense.PageValue2(), 0x28292Au);
    EXPECT_EQ(sense.Get(SenseField::PageValue3), 0x2B2C2D2Eu);
    EXPECT_EQ(sense.Get(SenseField::ASByteValue), 0x31323334u);
}

TEST(SenseData, ShortSecondGenerationReplyFillsOnlyWhatItHolds)
{
    // The reply ends at byte 10, so two of the four InfoBytes are there, while the error code, key
    // and ASC at 4, 5 and 7 are complete.
    ByteList reply = Bytes({0, 0, 0, 0, 0x70, 0x06, 0, 0x29, 0x00, 0x00, 0x00});
    EngineSenseData sense = ConvertSenseNewReply(reply);
    EXPECT_EQ(sense.Get(SenseField::ErrorCode), 0x70);
    EXPECT_EQ(sense.SenseKey(), 6);
    EXPECT_EQ(sense.Get(SenseField::ASC), 0x29);
    EXPECT_EQ(sense.Get(SenseField::InfoBytes), 0u);  // bytes 9-12 not all received
    // An empty reply is accepted and gives a zeroed block.
    EXPECT_EQ(ConvertSenseNewReply({}), EngineSenseData{});
}

}  // namespace
