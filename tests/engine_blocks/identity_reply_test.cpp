/*
 * Checks how identity replies from the engine are turned into the 167-byte identity block. A
 * second-generation reply is planned from its first five bytes and then converted: strings and
 * lists are found through offsets, and flag bits move to new places. A classic reply keeps its
 * layout and only has its words turned to host order. One made-up reply and the block worked out
 * from it serve several tests, so a change to the mapping has to be made in both. Other tests cut
 * replies short or fill the block beforehand, to show which bytes a conversion leaves alone.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "driver/device/engine_identity_reply.h"
#include "tests/engine_blocks/byte_list.h"

using j82test::ByteList;
using j82test::Bytes;
using j82test::ToList;

namespace {

// Overwrites two bytes in place, high byte first; the list must already reach to at + 1.
void PutBE16(ByteList& b, std::size_t at, unsigned v)
{
    b[at] = static_cast<std::uint8_t>(v >> 8);
    b[at + 1] = static_cast<std::uint8_t>(v);
}

// Copies the characters without the closing zero, so the byte behind the text keeps its value. The
// list must have room for the whole text.
void PutText(ByteList& b, std::size_t at, const char* text) { std::memcpy(&b[at], text, std::strlen(text)); }

// A second-generation identity reply in which every field of the mapping has
// a value of its own and every mapped flag bit is set, 164 bytes long. The
// strings and lists lie behind the fixed fields.
ByteList SyntheticIdentityReply()
{
    // The last byte used is 161, the error-diffusion count; the two behind it stay zero.
    ByteList r(164, 0);
    // 164 is 0x00A4, so the one-byte length of the read can hold all of it.
    PutBE16(r, 3, 164);      // announced length; its low byte asks for all of it
    r[5] = 0x06;             // ProductQualifier
    PutBE16(r, 8, 122);      // VendorIdent at 122
    PutBE16(r, 10, 130);     // ProductIdent at 130
    PutBE16(r, 12, 146);     // ProductReversion at 146
    PutBE16(r, 19, 0x1112);  // FlatbedMaxWidth
    PutBE16(r, 22, 0x1314);  // FlatbedMaxLength
    PutBE16(r, 25, 2592);    // ADFMaxWidth
    PutBE16(r, 28, 0x1516);  // ADFMaxLength
    PutBE16(r, 31, 0x1718);  // TransparencyMaxWidth
    PutBE16(r, 34, 0x191A);  // TransparencyMaxLength
    r[48] = 0x1B;            // ADFHardMaxLengthHighByte
    PutBE16(r, 49, 0x1C1D);  // ADFHardMaxLength
    r[55] = 0x03;            // scanner type; low 6 bits non-zero: resolution from 60
    r[56] = 0x0F;
    r[57] = 0x82;            // bit 7, bit 1; bits 6, 5, 4 clear
    PutBE16(r, 58, 600);     // optical resolution
    // Differs from the value at 62 so that the result shows which of the two was used.
    PutBE16(r, 60, 1200);    // maximum resolution (taken)
    PutBE16(r, 62, 300);     // maximum resolution (not taken)
    PutBE16(r, 66, 150);     // halftone list at 150
    PutBE16(r, 68, 161);     // error-diffusion count at 161
    r[70] = 0x21;            // LineartPixelBound
    r[71] = 0x22;            // GrayPixelBound
    r[72] = 0x23;            // ColorPixelBound
    r[73] = 0x24;            // HalftonePixelBound
    r[74] = 0x25;            // Gray4bitsPixelBound
    r[75] = 0x26;            // ErrorDiffusionPixelBound
    r[76] = 0x02;            // ButtonNumber
    PutBE16(r, 80, 0x3132);  // model field 138
    PutBE16(r, 82, 0x3334);  // model field 134
    PutBE16(r, 84, 0x3536);  // model field 140
    PutBE16(r, 86, 0x3738);  // model field 136
    r[88] = 0xFF;
    r[89] = 0xE1;  // bits 7, 6, 5, 0
    r[90] = 0x7F;  // bits 0-6
    r[91] = 0x17;  // bits 0, 1, 2, 4
    r[92] = 0xC2;  // bits 7, 6, 1
    r[93] = 0x44;  // YCbCrCapability
    r[96] = 0x11;  // bits 4, 0
    r[97] = 0x07;  // bits 0, 1, 2
    r[98] = 0xA1;  // model bytes 160-163
    r[99] = 0xA2;
    r[100] = 0xA3;
    r[101] = 0xA4;
    const int reference[9] = {100, 120, 140, 7, 8, 9, 200, 200, 201};  // means 120 and 200
    // Fills bytes 103 to 111, so a reply needs at least 112 bytes to hold the whole reference. The
    // last three values add up to 601, which gives 200 in whole numbers.
    for (int i = 0; i < 9; ++i) {
        r[103 + i] = static_cast<std::uint8_t>(reference[i]);
    }
    r[120] = 0x08;
    r[121] = 0x80;
    PutText(r, 122, "STRAVO  ");
    PutText(r, 130, "J82 DOC SCANNER!");
    PutText(r, 146, "1.05");
    // The count does not limit the copy: it says 3, yet the golden block takes all ten list bytes.
    r[150] = 3;  // halftone count, then ten list bytes
    for (int i = 0; i < 10; ++i) {
        r[151 + i] = static_cast<std::uint8_t>(0x61 + i);
    }
    // Lies directly behind the list, which ends at byte 160.
    r[161] = 5;  // error-diffusion count
    return r;
}

// The identity block that reply gives in a cleared block, worked out by hand
// from the mapping (16-bit fields low byte first).
ByteList GoldenIdentityBlock()
{
    // Starts from zeros, so bytes that no line below sets are expected to stay zero in a cleared
    // block.
    ByteList b(167, 0);
    // The offset is taken by value and moves on with each byte, so one call writes a run of
    // neighbouring bytes.
    auto put = [&](std::size_t at, std::initializer_list<int> values) {
        for (int v : values) {
            b[at++] = static_cast<std::uint8_t>(v);
        }
    };
    put(0, {0x06});
    PutText(b, 8, "STRAVO  ");
    PutText(b, 16, "J82 DOC SCANNER!");
    PutText(b, 32, "1.05");
    // Resolutions are kept here in hundreds: 600 gives 6 and 1200 gives 12. The 0x50 is 0x40 from
    // reply byte 88 bit 7 plus 0x10 from bit 6.
    put(37, {6, 12, 0x50});                                     // optical, maximum resolution, ExtendedAbility
    // 1200 is 0x04B0, hence B0 04.
    put(40, {0xB0, 0x04, 0xB0, 0x04, 0xB0, 0x04, 0xB0, 0x04});  // 1200 four times
    put(50, {0x87, 0x25, 0x12});                                // AbilityEx1-3
    // The block has its own order: colour, gray, 4-bit gray, line art, halftone, error diffusion,
    // while the reply starts with line art.
    put(54, {0x23, 0x22, 0x25, 0x21, 0x24, 0x26});              // pixel bounds
    put(62, {5, 3, 5});                                         // ScannerType, HalftoneNum, ErrorDiffusionNum
    put(65, {0x61, 0x62, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6A});
    // Transparency, flatbed and then ADF sizes, each with the width before the length. The ADF
    // width 2592 is 0x0A20 and stands at 85 as 20 0A.
    put(77, {0x18, 0x17, 0x1A, 0x19, 0x12, 0x11, 0x14, 0x13, 0x20, 0x0A, 0x16, 0x15, 6, 0});
    put(92, {2, 0x01, 0x0C, 0x07});                  // ButtonNumber, AbilityEx4-6
    // 0x91 gathers bits from several reply bytes: 0x80 from byte 90 bit 5, 0x10 from byte 91 bit 1
    // and 0x01 from byte 89 bit 0.
    put(128, {0x91, 0x44, 0x1B, 0x1D, 0x1C, 0xA1});  // AbilityEx7, YCbCr, hard max length, AbilityEx8
    // Reply words 82, 86, 80 and 84, in that order.
    put(134, {0x34, 0x33, 0x38, 0x37, 0x32, 0x31, 0x36, 0x35});
    put(148, {0x80, 0x05});
    // Byte 155 holds 0x03 although bits 5 and 4 of reply byte 57 are clear. Byte 156 is 0x40, 0x20
    // and 0x08 put together, which gives 0x68.
    put(154, {0x01, 0x03, 0x68, 0x29, 0x86, 0x10, 0xA1, 0xA2, 0xA3, 0xA4, 0x07});
    return b;
}

TEST(IdentityReplyNew, SyntheticReplyGivesTheGoldenBlockAndCapabilities)
{
    // The golden block only fits a cleared one, because flag bits are added to what is already
    // there.
    EngineInquiryData block;
    auto caps = ConvertInquiryNewReply(SyntheticIdentityReply(), block);
    EXPECT_EQ(ToList(block.bytes), GoldenIdentityBlock());
    EXPECT_EQ(block.Get(InquiryField::ADFMaxWidth), 2592);
    EXPECT_EQ(block.Text(InquiryField::ProductReversion), "1.05");
    EXPECT_TRUE(caps.trayHeightSupported);
    EXPECT_TRUE(caps.ultrasonicControlSupported);
    EXPECT_TRUE(caps.abilityFlag1);
    EXPECT_TRUE(caps.hasImprinter);
    EXPECT_TRUE(caps.abilityFlag7);
    // Has to hold before the optional is dereferenced on the next line.
    ASSERT_TRUE(caps.backgroundReference.has_value());
    EXPECT_EQ(ToList(*caps.backgroundReference), Bytes({100, 120, 140, 7, 8, 9, 200, 200, 201}));
}

TEST(IdentityReplyNew, EachReplyBitReachesExactlyItsBlockBits)
{
    struct Target {
        std::size_t offset;
        std::uint8_t mask;
    };
    // A row names one reply bit and the block bits that change with it. Some bits reach two bytes,
    // and bit 0 of byte 90 alone changes none, since it only counts together with its neighbours.
    struct Row {
        std::size_t replyByte;
        int replyBit;
        std::vector<Target> changed;
    } rows[] = {
        {88, 7, {{39, 0x40}}},
        {88, 6, {{39, 0x10}}},
        {88, 5, {{50, 0x80}}},
        {88, 4, {{50, 0x04}}},
        {88, 3, {{50, 0x02}}},
        {88, 2, {{50, 0x01}}},
        {88, 1, {{51, 0x20}}},
        {88, 0, {{51, 0x01}}},
        {89, 7, {{52, 0x02}}},
        {89, 6, {{149, 0x05}}},
        {89, 5, {{93, 0x01}}},
        {89, 0, {{128, 0x01}}},
        {90, 6, {{156, 0x40}}},
        {90, 5, {{128, 0x80}, {156, 0x20}}},
        {90, 4, {{157, 0x08}}},
        {90, 3, {{133, 0x01}}},
        {90, 2, {{157, 0x20}}},
        {90, 1, {{133, 0x80}}},
        {90, 0, {}},
        {91, 0, {{94, 0x04}}},
        {91, 1, {{128, 0x10}}},
        {91, 2, {{157, 0x01}}},
        {91, 4, {{158, 0x80}}},
        {92, 7, {{158, 0x02}}},
        {92, 6, {{158, 0x04}}},
        {92, 1, {{133, 0x20}}},
        {96, 4, {{159, 0x10}, {164, 0x01}}},
        {96, 0, {{164, 0x02}}},
        {97, 2, {{156, 0x08}}},
        {56, 0, {{95, 0x01}}},
        {56, 1, {{128, 0x80}}},
        {56, 2, {{158, 0x02}}},
        {56, 3, {{158, 0x04}}},
        {57, 7, {{148, 0x80}}},
        {57, 6, {{94, 0x20}}},
        {57, 5, {{155, 0x01}}},
        {57, 4, {{155, 0x02}}},
        {57, 1, {{62, 0x02}}},
    };
    // 128 bytes take in all the flag bytes of the table, and the announced length matches, so no
    // bit is ignored for lying outside the reply.
    ByteList baseline(128, 0);
    PutBE16(baseline, 3, 128);
    // A reply of zeros is converted as well, so that whatever it puts into the block cancels out
    // in the comparison.
    EngineInquiryData before;
    ConvertInquiryNewReply(baseline, before);
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "reply byte " << row.replyByte << " bit " << row.replyBit);
        ByteList reply = baseline;
        // Replaces the whole byte, which is zero in the baseline, so exactly one bit differs.
        reply[row.replyByte] = static_cast<std::uint8_t>(1u << row.replyBit);
        EngineInquiryData after;
        ConvertInquiryNewReply(reply, after);
        ByteList expected(167, 0);
        for (const Target& t : row.changed) {
            expected[t.offset] = t.mask;
        }
        ByteList diff(167, 0);
        for (std::size_t i = 0; i < 167; ++i) {
            // XOR marks a bit that was cleared as well as one that was set, so the table covers
            // both directions.
            diff[i] = before.bytes[i] ^ after.bytes[i];
        }
        EXPECT_EQ(diff, expected);
    }
}

TEST(IdentityReplyNew, CombinedConditionsNeedAllTheirBits)
{
    // Builds a reply that is zero but for its length and bytes 56, 57 and 90, and returns the
    // converted block.
    auto convert = [](std::size_t at56, std::size_t at57, std::uint8_t b90) {
        ByteList reply(128, 0);
        PutBE16(reply, 3, 128);
        reply[56] = static_cast<std::uint8_t>(at56);
        reply[57] = static_cast<std::uint8_t>(at57);
        reply[90] = b90;
        EngineInquiryData block;
        ConvertInquiryNewReply(reply, block);
        return block;
    };
    // The bit 0x08 needs bit 0 of byte 56 and bit 7 of byte 57; the next two lines leave out one
    // of them each.
    EXPECT_EQ(convert(0x01, 0x80, 0).Get(InquiryField::AbilityEx5) & 0x08, 0x08);
    EXPECT_EQ(convert(0x00, 0x80, 0).Get(InquiryField::AbilityEx5) & 0x08, 0);
    EXPECT_EQ(convert(0x01, 0x00, 0).Get(InquiryField::AbilityEx5) & 0x08, 0);
    // 0x07 sets all three low bits of byte 90; with 0x03 bit 2 is missing and the block bit stays
    // clear.
    EXPECT_EQ(convert(0, 0, 0x07).Get(InquiryField::Model164) & 0x04, 0x04);
    EXPECT_EQ(convert(0, 0, 0x03).Get(InquiryField::Model164) & 0x04, 0);
}

TEST(IdentityReplyNew, ResolutionComesFromByte62WhenTheTypeHasNoLowBits)
{
    ByteList reply = SyntheticIdentityReply();
    // The low six bits of 0x40 are zero, so the maximum resolution is taken from byte 62, which
    // holds 300, and not from byte 60.
    reply[55] = 0x40;
    EngineInquiryData block;
    ConvertInquiryNewReply(reply, block);
    EXPECT_EQ(block.Get(InquiryField::MaxColorYRes), 300);
    EXPECT_EQ(block.Get(InquiryField::MaximumResolution), 3);
    // 0x40 from the type byte with 0x02 added by bit 1 of reply byte 57.
    EXPECT_EQ(block.Get(InquiryField::ScannerType), 0x42);
}

TEST(IdentityReplyNew, BitsAreOredIntoWhatTheBlockHolds)
{
    EngineInquiryData block;
    block.Set(InquiryField::AbilityEx1, 0x40);
    block.Set(InquiryField::MaxShadingTarget, 0x7777);  // not part of the mapping
    ConvertInquiryNewReply(SyntheticIdentityReply(), block);
    // 0x40 was there before and the reply adds 0x87, which together make 0xC7.
    EXPECT_EQ(block.Get(InquiryField::AbilityEx1), 0xC7);
    EXPECT_EQ(block.Get(InquiryField::MaxShadingTarget), 0x7777);
}

// Whatever the length of the reply, the conversion reads only what was
// received and yields part of what the whole reply yields: no bit that the
// whole reply would not set, no value from beyond the reply.
TEST(IdentityReplyNew, ShorterRepliesYieldOnlyPartOfTheWholeBlock)
{
    const ByteList whole = SyntheticIdentityReply();
    const ByteList golden = GoldenIdentityBlock();
    // Runs from the empty reply to the full one, both included, so each possible cut through a
    // word, a string or a list is tried.
    for (std::size_t length = 0; length <= whole.size(); ++length) {
        SCOPED_TRACE(testing::Message() << "reply of " << length << " bytes");
        const ByteList prefix(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length));
        EngineInquiryData block;
        auto caps = ConvertInquiryNewReply(prefix, block);
        for (std::size_t i = 0; i < 167; ++i) {
            // A set bit that the golden byte lacks makes this non-zero; missing bits are allowed,
            // as a short reply may give less.
            ASSERT_EQ(block.bytes[i] & ~golden[i], 0) << "block byte " << i;
        }
        // The reference ends at byte 111 and is given whole or not at all.
        EXPECT_EQ(caps.backgroundReference.has_value(), length >= 112);
        // This flag depends on byte 121, so it appears once 122 bytes are there.
        EXPECT_EQ(caps.abilityFlag7, length >= 122);
    }
    EngineInquiryData untouched;
    // An empty reply must not change a single byte, not even a count.
    ConvertInquiryNewReply({}, untouched);
    EXPECT_EQ(untouched, EngineInquiryData{});
}

TEST(IdentityReplyNew, PlanAsksForTheLowByteOfTheAnnouncedLength)
{
    // The length asked for is one byte wide. From 0x012C, which is 300, only 0x2C or 44 remains,
    // while the buffer is sized for all 300. An announced 6 still gets a buffer of 128. With 5 or
    // less the header was already everything, and 256 or 512 leave a low byte of 0, so nothing can
    // be asked for.
    struct Row {
        ByteList header;
        InquiryNewStep step;
        std::size_t bufferSize;
        std::uint8_t allocation;
    } rows[] = {
        {Bytes({0, 0, 0, 0x01, 0x2C}), InquiryNewStep::ReadBody, 300, 44},  // 300: the low byte 44
        {Bytes({0, 0, 0, 0x00, 0xA4}), InquiryNewStep::ReadBody, 164, 164},
        {Bytes({0, 0, 0, 0x00, 0x06}), InquiryNewStep::ReadBody, 128, 6},
        {Bytes({0, 0, 0, 0x00, 0x05}), InquiryNewStep::Done, 0, 0},
        {Bytes({0, 0, 0, 0x00, 0x00}), InquiryNewStep::Done, 0, 0},
        {Bytes({0, 0, 0, 0x01}), InquiryNewStep::Done, 0, 0},  // length not received
        {Bytes({0, 0, 0, 0x01, 0x00}), InquiryNewStep::Unreadable, 256, 0},
        {Bytes({0, 0, 0, 0x02, 0x00}), InquiryNewStep::Unreadable, 512, 0},
    };
    for (const Row& row : rows) {
        // Shows -1 when the header is too short to hold a length.
        SCOPED_TRACE(testing::Message() << "header of " << row.header.size() << " bytes, "
                                        << int{row.header.size() > 4 ? row.header[3] * 256 + row.header[4] : -1});
        auto plan = PlanInquiryNewBody(row.header);
        EXPECT_EQ(plan.step, row.step);
        EXPECT_EQ(plan.bufferSize, row.bufferSize);
        EXPECT_EQ(plan.allocationLength, row.allocation);
    }
}

TEST(IdentityReplyNew, ThreeHundredAnnouncedIsReadAs44AndNothingBeyondIsTaken)
{
    ByteList header = Bytes({0, 0, 0, 0x01, 0x2C});
    auto plan = PlanInquiryNewBody(header);
    ASSERT_EQ(plan.step, InquiryNewStep::ReadBody);
    ASSERT_EQ(plan.allocationLength, 44);

    // The body starts again at byte 0 of the reply, so the header bytes are repeated in it.
    ByteList body(plan.allocationLength, 0);  // what the device sent
    body[3] = 0x01;
    body[4] = 0x2C;
    body[5] = 0x06;
    PutBE16(body, 8, 40);  // vendor string: 4 bytes left in the reply
    PutText(body, 40, "STRA");
    PutBE16(body, 10, 44);    // product string at the end of the reply: ignored
    PutBE16(body, 12, 0);     // revision offset 0: ignored
    PutBE16(body, 25, 2592);  // the halftone offset (bytes 66-67) is not received: count 0

    EngineInquiryData block;
    // The filler shows which block bytes the conversion wrote; those not covered by the 44 bytes
    // must still read 0xEE.
    block.bytes.fill(0xEE);
    ConvertInquiryNewReply(body, block);
    EXPECT_EQ(block.Get(InquiryField::ProductQualifier), 6);
    // Only the four received characters replace the filler; the rest of the field is not cleared.
    EXPECT_EQ(block.Text(InquiryField::VendorIdent), std::string("STRA\xEE\xEE\xEE\xEE"));
    EXPECT_EQ(block.Text(InquiryField::ProductIdent), std::string(16, '\xEE'));
    EXPECT_EQ(block.Text(InquiryField::ProductReversion), std::string(4, '\xEE'));
    EXPECT_EQ(block.Get(InquiryField::ADFMaxWidth), 2592);
    EXPECT_EQ(block.Get(InquiryField::OpticalResolution), 0xEE);  // from reply byte 58
    EXPECT_EQ(block.Get(InquiryField::ColorPixelBound), 0xEE);    // from reply byte 72
    // The two counts are set to 0 when their offsets were not received, unlike the fields above,
    // which keep their old bytes.
    EXPECT_EQ(block.Get(InquiryField::HalftoneNum), 0);
    EXPECT_EQ(block.Get(InquiryField::ErrorDiffusionNum), 0);
    EXPECT_EQ(block.Get(InquiryField::Model154), 0xEE);
    EXPECT_EQ(ToList(block.Get(InquiryField::HalftoneIndex)), ByteList(10, 0xEE));
}

TEST(IdentityReplyNew, StringsStopAtTheAnnouncedLength)
{
    ByteList reply = SyntheticIdentityReply();
    // The vendor string starts at 122, so 124 leaves it two characters, and the product string at
    // 130 lies wholly outside, although the bytes themselves are in the reply.
    PutBE16(reply, 3, 124);  // announced length cuts the vendor string after 2 bytes
    EngineInquiryData block;
    ConvertInquiryNewReply(reply, block);
    // The explicit length 8 keeps the zeros in the expected string; without it the text would end
    // after ST.
    EXPECT_EQ(block.Text(InquiryField::VendorIdent), std::string("ST\0\0\0\0\0\0", 8));
    EXPECT_EQ(block.Text(InquiryField::ProductIdent), std::string(16, '\0'));
}

TEST(IdentityReplyClassic, FullLengthIsAdditionalLengthPlusFiveAtMost159)
{
    // 154 gives exactly 159; from 155 on the sum would be larger and is held at 159.
    const std::pair<int, int> rows[] = {{0, 5}, {100, 105}, {150, 155}, {154, 159}, {155, 159}, {200, 159}, {255, 159}};
    for (auto [additional, full] : rows) {
        EXPECT_EQ(ClassicInquiryFullLength(static_cast<std::uint8_t>(additional)), full) << additional;
    }
}

TEST(IdentityReplyClassic, ReplyOf159BytesLeavesTheRestAsItWasAndTurnsWordsToHostOrder)
{
    ByteList reply(200, 0);  // a reply announcing AdditionalLength 200
    reply[0] = 6;
    reply[4] = 200;
    PutBE16(reply, 85, 2592);
    PutBE16(reply, 151, 0x1234);
    PutText(reply, 8, "STRAVO  ");
    // Marks the part behind the longest read, so that a byte taken from there would show up in the
    // block.
    for (std::size_t i = 159; i < reply.size(); ++i) {
        reply[i] = 0x99;
    }
    EngineInquiryData block;
    // The first pass takes only the five header bytes, which is enough to learn AdditionalLength
    // from byte 4 and so the size of the full read.
    ApplyClassicInquiryReply(block, std::span(reply).first(5));
    ASSERT_EQ(block.Get(InquiryField::AdditionalLength), 200);
    const std::size_t full = ClassicInquiryFullLength(block.Get(InquiryField::AdditionalLength));
    ASSERT_EQ(full, 159u);
    // The second pass starts at byte 0 again and writes the words afresh from the reply, so they
    // are turned to host order from wire bytes.
    ApplyClassicInquiryReply(block, std::span(reply).first(full));
    EXPECT_EQ(block.Get(InquiryField::ADFMaxWidth), 2592);
    // A word without a name of its own in this test, still turned, as its bytes 151 and 152 lie
    // within the 159.
    EXPECT_EQ(block.Get(WordField{151}), 0x1234);
    EXPECT_EQ(block.Text(InquiryField::VendorIdent), "STRAVO  ");
    for (std::size_t i = 159; i < 167; ++i) {
        EXPECT_EQ(block.bytes[i], 0) << "byte " << i;
    }
}

TEST(IdentityReplyClassic, FieldsBeyondOrAcrossTheEndOfTheReplyKeepTheirBytes)
{
    EngineInquiryData block;
    block.bytes.fill(0xEE);
    // The word at 40 would get just one of its two bytes, so it has to keep both old ones; a mix
    // such as 0xEE11 would be a false value.
    ByteList reply(41, 0x11);  // ends inside MaxGrayXRes (bytes 40-41)
    ApplyClassicInquiryReply(block, reply);
    EXPECT_EQ(block.bytes[39], 0x11);
    EXPECT_EQ(block.Get(InquiryField::MaxGrayXRes), 0xEEEE);
    EXPECT_EQ(block.Get(InquiryField::ADFMaxWidth), 0xEEEE);
}

}  // namespace
