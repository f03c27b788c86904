/*
 * These tests take the engine's 167-byte NVRAM block through its conversions between big-endian
 * wire form and the host-order block. One helper builds a wire image and another checks a decoded
 * block, so classic and second-generation replies are held to the same expectations. For the newer
 * replies a layout is first worked out from the header, and that layout then tells where the block
 * starts. The remaining cases cover headers without a body, replies cut short, and the payload
 * that sends a block back.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "driver/device/engine_nvram_data.h"
#include "tests/engine_blocks/byte_list.h"

using j82test::ByteList;
using j82test::Bytes;
using j82test::ToList;

namespace {

void PutBE(ByteList& b, std::size_t at, std::size_t width, std::uint32_t v)
{
    // The highest byte goes first: width 4 starts with a shift of 24, and width 2 with value 7
    // stores 00 07. The width must not exceed 4, since a 32-bit value cannot be shifted by 32 or
    // more.
    for (std::size_t i = 0; i < width; ++i) {
        b[at + i] = static_cast<std::uint8_t>(v >> (8 * (width - 1 - i)));
    }
}

// The NVRAM block as the engine sends it: every multi-byte field big-endian
// and different from the others.
ByteList NVRAMWire()
{
    ByteList w(167, 0);
    PutBE(w, 0, 4, 0x01020304);  // Pad Scan Count
    PutBE(w, 4, 4, 1000);        // ADF Single Mode Scan Count
    PutBE(w, 8, 4, 2000);        // ADF Duplex Mode Scan Count
    PutBE(w, 12, 4, 3);          // Fletbed Scan Count
    // Each word from 16 to 42 gets a value that names its offset, such as 0x0110 at 16 and 0x012A
    // at 42. The dates at 28, 30 and 32 are overwritten afterwards, so this loop has to run first.
    for (std::size_t at = 16; at <= 42; at += 2) {
        PutBE(w, at, 2, 0x0100 + at);  // edges, dates, magnifications
    }
    PutBE(w, 28, 2, 7);     // Born Month
    PutBE(w, 30, 2, 14);    // Born Day
    PutBE(w, 32, 2, 2021);  // Born Year
    w[44] = 0x44;           // CCD Type
    w[45] = 0x45;           // Scan Speed
    // The 13 characters are copied without a terminator; the bytes from 59 up to the next field
    // stay zero.
    std::memcpy(&w[46], "J82-SN-000123", 13);
    PutBE(w, 70, 2, 15);          // Power Saving Time
    w[72] = 0x72;                 // Auto Feed
    PutBE(w, 73, 4, 0x0A0B0C0D);  // Roller Count
    PutBE(w, 77, 4, 12);          // Multifeed Count
    PutBE(w, 81, 4, 34);          // Jam Count
    w[85] = 0x85;
    std::memcpy(&w[86], "IDENTIFY INFO   ", 16);
    std::memcpy(&w[102], "Stravo J82      ", 16);
    w[118] = 0xB1;
    w[121] = 0xB4;
    PutBE(w, 122, 2, 240);  // power-off time
    // The low byte repeats the offset, so the field at 132 reads 0x11000084. A neighbour read by
    // mistake gives a different number.
    for (std::size_t at = 124; at <= 144; at += 4) {
        PutBE(w, at, 4, 0x11000000 + static_cast<std::uint32_t>(at));
    }
    PutBE(w, 148, 2, 480);  // ERP time
    PutBE(w, 150, 4, 0x22000096);
    PutBE(w, 154, 4, 0x2200009A);  // friction roller count
    PutBE(w, 158, 4, 0x2200009E);
    w[162] = 0xA2;
    // The last field starts at an odd offset and ends at byte 166, the final byte of the block.
    PutBE(w, 163, 4, 0x33445566);  // clean counter
    return w;
}

// Checks a decoded block whichever reply it came from. The samples run from the first field to the
// last and mix 8-, 16- and 32-bit numbers with text, so a shift anywhere in the layout makes some
// later field fail.
void ExpectHostFields(const EngineNVRAMData& block)
{
    EXPECT_EQ(block.Get(NVRAMField::PadScanCount), 0x01020304u);
    EXPECT_EQ(block.Get(NVRAMField::ADFDuplexModeScanCount), 2000u);
    EXPECT_EQ(block.Get(NVRAMField::LeadingEdgeFletbed), 0x0110);
    EXPECT_EQ(block.Get(NVRAMField::BornDay), 14);
    EXPECT_EQ(block.Get(NVRAMField::BornYear), 2021);
    EXPECT_EQ(block.Get(NVRAMField::HorizontalMagnification), 0x012A);
    EXPECT_EQ(block.Get(NVRAMField::ScanSpeed), 0x45);
    EXPECT_EQ(block.Text(NVRAMField::SN).substr(0, 13), "J82-SN-000123");
    EXPECT_EQ(block.Get(NVRAMField::PowerSavingTime), 15);
    EXPECT_EQ(block.Get(NVRAMField::RollerCount), 0x0A0B0C0Du);
    EXPECT_EQ(block.Get(NVRAMField::JamCount), 34u);
    EXPECT_EQ(block.Text(NVRAMField::FormalName), "Stravo J82      ");
    EXPECT_EQ(block.Get(ByteField{118}), 0xB1);
    EXPECT_EQ(block.Get(NVRAMField::PowerOffTime), 240);
    EXPECT_EQ(block.Get(DWordField{124}), 0x1100007Cu);
    EXPECT_EQ(block.Get(NVRAMField::PickupRollerCount), 0x11000084u);
    EXPECT_EQ(block.Get(DWordField{144}), 0x11000090u);
    EXPECT_EQ(block.Get(NVRAMField::ERPTime), 480);
    EXPECT_EQ(block.Get(NVRAMField::FrictionRollerCount), 0x2200009Au);
    EXPECT_EQ(block.Get(ByteField{162}), 0xA2);
    EXPECT_EQ(block.Get(NVRAMField::CleanCounter), 0x33445566u);
}

TEST(NVRAMData, ClassicReplyTurnsEveryNumberToHostOrderAndBack)
{
    const ByteList wire = NVRAMWire();
    EngineNVRAMData block = NVRAMFromWire(wire);
    ExpectHostFields(block);
    EXPECT_EQ(block.bytes[0], 0x04);  // low byte first in the block
    // The round trip compares all 167 bytes, so it also catches a field that is swapped in one
    // direction only, even where the checks above do not look.
    EXPECT_EQ(ToList(NVRAMToWire(block)), wire);
}

TEST(NVRAMData, SecondGenerationReplyInBothHeaderForms)
{
    // A 2 in byte 2 means a 16-bit size at 3-4 and a block from byte 5: 0xAC is 172 = 5 + 167.
    // Otherwise byte 3 alone is the size and the block starts at 4: 0xAB is 171 = 4 + 167. Byte 4
    // is then not part of the size, whatever it holds.
    struct Row {
        const char* name;
        ByteList header;
        std::size_t size;
        std::size_t offset;
    } rows[] = {
        {"16-bit size", Bytes({0, 0, 2, 0x00, 0xAC}), 172, 5},
        {"one-byte size", Bytes({0, 0, 1, 0xAB, 0x00}), 171, 4},
        {"one-byte size, format 0", Bytes({0, 0, 0, 0xAB, 0x77}), 171, 4},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto layout = NVRAMNewLayout(row.header);
        ASSERT_TRUE(layout.HasBody());
        EXPECT_EQ(layout.size, row.size);
        EXPECT_EQ(layout.blockOffset, row.offset);
        // Only the real header bytes are copied. In the one-byte forms the fifth byte is dropped,
        // because the block's first byte belongs there.
        ByteList reply(row.header.begin(), row.header.begin() + static_cast<std::ptrdiff_t>(row.offset));
        const ByteList wire = NVRAMWire();
        reply.insert(reply.end(), wire.begin(), wire.end());
        ASSERT_EQ(reply.size(), row.size);
        EngineNVRAMData block = NVRAMFromNewReply(reply, layout);
        ExpectHostFields(block);
    }
}

TEST(NVRAMData, AnnouncedSizeOfFiveOrLessHasNoBody)
{
    // The third and fourth rows put a large value in byte 4. With a one-byte size it must be
    // ignored, leaving sizes of 5 and 0.
    const ByteList headers[] = {
        Bytes({0, 0, 2, 0x00, 0x05}),
        Bytes({0, 0, 2, 0x00, 0x00}),
        Bytes({0, 0, 1, 0x05, 0xFF}),
        Bytes({0, 0, 0, 0x00, 0xAC}),
        Bytes({0, 0, 2}),  // size not received
        Bytes({}),
    };
    for (const ByteList& header : headers) {
        auto layout = NVRAMNewLayout(header);
        EXPECT_FALSE(layout.HasBody()) << "header of " << header.size() << " bytes, size " << layout.size;
        // A full-size wire image is passed in, so an empty block here is due to the layout and not
        // to a lack of data.
        EXPECT_EQ(NVRAMFromNewReply(NVRAMWire(), layout), EngineNVRAMData{});
    }
}

TEST(NVRAMData, ShortSecondGenerationReplyCopiesOnlyWhatCameTheRestZero)
{
    auto layout = NVRAMNewLayout(Bytes({0, 0, 2, 0x00, 0xAC}));
    ByteList reply = Bytes({0, 0, 2, 0x00, 0xAC});
    const ByteList wire = NVRAMWire();
    // 172 bytes are announced but 80 arrive. The first two Roller Count bytes, 0A 0B, are among
    // them.
    reply.insert(reply.end(), wire.begin(), wire.begin() + 75);  // ends inside Roller Count (73-76)
    EngineNVRAMData block = NVRAMFromNewReply(reply, layout);
    EXPECT_EQ(block.Get(NVRAMField::PowerSavingTime), 15);
    EXPECT_EQ(block.Get(NVRAMField::AutoFeed), 0x72);
    // A number received in part is dropped whole. Keeping 0A 0B would turn into a wrong count once
    // swapped.
    EXPECT_EQ(block.Get(NVRAMField::RollerCount), 0u);
    for (std::size_t i = 73; i < 167; ++i) {
        EXPECT_EQ(block.bytes[i], 0) << "byte " << i;
    }
    EXPECT_EQ(NVRAMFromNewReply(std::span(reply).first(5), layout), EngineNVRAMData{});
}

TEST(NVRAMData, SecondGenerationPayloadLeavesTheCallersBlockInHostOrder)
{
    const EngineNVRAMData block = NVRAMFromWire(NVRAMWire());
    const EngineNVRAMData before = block;
    auto payload = BuildSendNVRAMNewPayload(block);
    // The size at bytes 3-4 covers header and block: 0xAE is 174 = 7 + 167.
    EXPECT_EQ(ToList(std::span(payload).first(7)), Bytes({0, 0, 2, 0x00, 0xAE, 0x00, 0x12}));
    EXPECT_EQ(ToList(std::span(payload).subspan(7)), NVRAMWire());
    // The numbers are swapped in the payload and not in the block, which stays readable for the
    // caller after sending.
    EXPECT_EQ(block, before);
    EXPECT_EQ(block.Get(NVRAMField::CleanCounter), 0x33445566u);
}

}  // namespace
