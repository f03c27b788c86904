/*
 * These tests check, byte by byte, the functions that prepare LCD and imprinter data for the
 * engine and decode its replies. Most build a record as the driver holds it, run one conversion
 * and compare the whole result, because the work is largely turning little-endian numbers
 * big-endian or back. Where a function can refuse its input, the test also checks that the refused
 * buffer is unchanged. The local helpers fill buffers with filler or marker bytes so that a write
 * in the wrong place shows.
 */
#include <gtest/gtest.h>

#include "driver/device/engine_imprinter_records.h"
#include "driver/device/engine_lcd_payloads.h"
#include "tests/engine_blocks/byte_list.h"

using j82test::ByteList;
using j82test::Bytes;
using j82test::ToList;

namespace {

// A display buffer as the driver fills it: frame number (host order) at 7-8,
// frame count at 9, then the frames.
ByteList DisplayBuffer(std::size_t size, std::uint16_t frame, std::uint8_t frames)
{
    // The filler is neither zero nor a header value, so a header byte left unwritten or a frame
    // byte overwritten differs from what is expected. The stores below are unchecked, so size must
    // be at least 10.
    ByteList buffer(size, 0x5C);
    buffer[7] = static_cast<std::uint8_t>(frame);
    buffer[8] = static_cast<std::uint8_t>(frame >> 8);
    buffer[9] = frames;
    return buffer;
}

TEST(LCDPayloads, DisplayDataOfTwoFramesIs2182BytesWithItsHeader)
{
    // The size is 10 header bytes plus 2 * 1086 for the frames. It appears at bytes 3-6 as 00 00
    // 08 86, and frame 4002 (0x0FA2) changes from A2 0F to 0F A2 at bytes 7-8.
    ByteList buffer = DisplayBuffer(2182, 4002, 2);
    auto length = PrepareLCDDisplayData(buffer);
    ASSERT_EQ(length, 2182u);
    EXPECT_EQ(ToList(std::span(buffer).first(10)), Bytes({0, 0, 2, 0, 0, 8, 0x86, 0x0F, 0xA2, 2}));
    EXPECT_EQ(buffer[10], 0x5C);
    EXPECT_EQ(buffer[2181], 0x5C);
}

TEST(LCDPayloads, DisplayDataBeyondTheCallersBufferIsRefusedUntouched)
{
    // The first buffer is one byte short of its two frames, the second announces a frame but holds
    // only the header, and the third ends just before the count at byte 9.
    const ByteList cases[] = {DisplayBuffer(2181, 4002, 2), DisplayBuffer(10, 4000, 1),
                              ByteList(9, 0)};  // no frame count
    for (const ByteList& original : cases) {
        ByteList buffer = original;
        EXPECT_FALSE(PrepareLCDDisplayData(buffer).has_value()) << "buffer of " << buffer.size();
        // The size check has to come before the first header write, or a refused buffer would be
        // left half converted.
        EXPECT_EQ(buffer, original);
    }
    // No frames is valid: the length is then the bare header, 10 + 0 * 1086.
    ByteList headerOnly = DisplayBuffer(10, 4000, 0);
    EXPECT_EQ(PrepareLCDDisplayData(headerOnly), 10u);
    // The length comes from the frame count, not from the buffer: 3268 of the 5000 bytes.
    ByteList larger = DisplayBuffer(5000, 4001, 3);
    EXPECT_EQ(PrepareLCDDisplayData(larger), 3 * 1086 + 10u);
}

TEST(LCDPayloads, StringRecordGetsItsHeaderBigEndian)
{
    // As the driver builds it: byte 2 = 1, 265 and the line low byte first,
    // the text length at 8 and the text from 11.
    std::array<std::uint8_t, kLCDStringRecordLength> record{};
    record[2] = 1;
    record[3] = 0x09;
    record[4] = 0x01;
    record[5] = 2;
    record[8] = 5;
    std::copy_n("HELLO", 5, record.begin() + 11);
    // Bytes 3-4 turn from 09 01 to 01 09 and the line at 5-6 from 02 00 to 00 02. Byte 2 becomes
    // 2, while the text length at byte 8 and the text stay where they are.
    PrepareLCDStringRecord(record);
    EXPECT_EQ(ToList(std::span(record).first(16)),
              Bytes({0, 0, 2, 0x01, 0x09, 0, 2, 0, 5, 0, 0, 'H', 'E', 'L', 'L', 'O'}));
}

ByteList StringDataReply(std::size_t bufferSize, std::uint32_t total)
{
    ByteList buffer(bufferSize, 0);
    buffer[0] = 0x12;
    buffer[1] = 0x34;
    buffer[2] = 2;
    buffer[3] = static_cast<std::uint8_t>(total >> 24);
    buffer[4] = static_cast<std::uint8_t>(total >> 16);
    buffer[5] = static_cast<std::uint8_t>(total >> 8);
    buffer[6] = static_cast<std::uint8_t>(total);
    // Entries are 260 bytes long and follow a 7-byte header. The marker goes at the start of each
    // one, even a cut-off last one: with 266 bytes the only entry is one byte short but still
    // marked, so a wrong conversion of it can be seen.
    for (std::size_t at = 7; at + 1 < bufferSize; at += 260) {
        buffer[at] = 0xAB;
        buffer[at + 1] = 0xCD;
    }
    return buffer;
}

std::size_t ConvertedEntries(const ByteList& buffer)
{
    std::size_t count = 0;
    for (std::size_t at = 7; at + 1 < buffer.size(); at += 260) {
        // A swapped marker, CD AB, means the entry was converted. Incomplete entries are inspected
        // too, so converting one would raise the count above the expected number.
        count += buffer[at] == 0xCD && buffer[at + 1] == 0xAB ? 1 : 0;
    }
    return count;
}

TEST(LCDPayloads, StringDataConvertsTheCompleteEntriesOnly)
{
    // Three entries need 7 + 3 * 260 = 787 bytes and one needs 267. 266 and 526 are each one byte
    // short of the next full entry, which pins the rounding down.
    struct Row {
        std::size_t bufferSize;
        std::uint32_t total;
        std::size_t entries;
    } rows[] = {
        {787, 787, 3},  {266, 266, 0}, {267, 267, 1}, {1047, 787, 3},  // the total caps the buffer
        {787, 5000, 3},                                                // the buffer caps the total
        {526, 526, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "buffer " << row.bufferSize << ", total " << row.total);
        ByteList buffer = StringDataReply(row.bufferSize, row.total);
        ConvertLCDStringDataAll(buffer);
        EXPECT_EQ(buffer[0], 0x34);
        EXPECT_EQ(buffer[1], 0x12);
        // The total is turned to host order in place, so its low byte moves to byte 3: 787 is
        // 0x0313 and gives 0x13 there.
        EXPECT_EQ(buffer[3], static_cast<std::uint8_t>(row.total));
        EXPECT_EQ(ConvertedEntries(buffer), row.entries);
    }
    // This reply ends before the total at 3-6. The leading 16-bit number is still swapped and
    // nothing beyond it is touched.
    ByteList tiny = Bytes({0x12, 0x34, 2});
    ConvertLCDStringDataAll(tiny);
    EXPECT_EQ(tiny, Bytes({0x34, 0x12, 2}));
    EXPECT_EQ(LCDStringDataReadLength(787), 787);
    // The read length keeps only the low 16 bits, so 70000 comes back as 4464.
    EXPECT_EQ(LCDStringDataReadLength(70000), 70000 - 65536);
}

TEST(LCDPayloads, StringInfoHeaderInHostOrder)
{
    // 00 00 03 E7 at bytes 4-7 is 999, and 00 04 at 8-9 is the count. The nines after them would
    // show up in a field read too far along.
    ByteList reply = Bytes({0x01, 0x02, 2, 20, 0x00, 0x00, 0x03, 0xE7, 0x00, 0x04, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9});
    LCDStringInfoHeader header = LCDStringInfoHeaderFromReply(reply);
    EXPECT_EQ(header.Get(LCDStringInfoField::Value0), 0x0102);
    EXPECT_EQ(header.Get(LCDStringInfoField::Value4), 999u);
    EXPECT_EQ(header.Get(LCDStringInfoField::StringCount), 4);
}

TEST(ImprinterPayloads, ParameterPayloadIsFramedWithBigEndianFields)
{
    ImprParameterRecord record;
    record.Set(ImprParameterField::CounterStart, 0x01020304);
    record.Set(ImprParameterField::CounterDigits, 5);
    record.Set(ImprParameterField::CounterPosition, 0x1200);
    record.Set(ImprParameterField::TextPosition, 0x2400);
    record.Set(ImprParameterField::DateTimePosition, 0x3600);
    // Byte 30 belongs to none of the fields set above. It must reach the payload unchanged, at the
    // same offset.
    record.Set(ByteField{30}, 0x77);
    const ImprParameterRecord before = record;
    ByteList expected =
        Bytes({0, 0, 1, 0, 0, 0, 39, 1, 2, 3, 4, 0, 0, 0, 5, 0, 0, 0x12, 0, 0, 0, 0x24, 0, 0, 0, 0x36, 0});
    expected.resize(39, 0);
    expected[30] = 0x77;
    EXPECT_EQ(ToList(BuildImprParameterPayload(record)), expected);
    // The swapping must happen on a copy, so that the caller can go on using the record in host
    // order.
    EXPECT_EQ(record, before);
}

TEST(ImprinterPayloads, ControlPayloads)
{
    // Bytes 3-6 hold the payload's full length, 8, big-endian, and the control value follows as
    // the last byte.
    EXPECT_EQ(ToList(BuildImprControlPayload(kImprEnable)), Bytes({0, 0, 1, 0, 0, 0, 8, 1}));
    EXPECT_EQ(ToList(BuildImprControlPayload(kImprDisable)), Bytes({0, 0, 1, 0, 0, 0, 8, 0}));
    EXPECT_EQ(ToList(BuildImprControlPayload(kImprStop)), Bytes({0, 0, 1, 0, 0, 0, 8, 2}));
}

TEST(ImprinterPayloads, PageSettingLengthTurnsBigEndianWithinTheCallersBuffer)
{
    ByteList eight = Bytes({0, 0, 1, 8, 0, 0, 0, 0x40});
    EXPECT_EQ(PrepareImprPageSetting(eight), 8u);
    EXPECT_EQ(eight, Bytes({0, 0, 1, 0, 0, 0, 8, 0x40}));

    ByteList nine = Bytes({0, 0, 1, 9, 0, 0, 0, 0x40, 0});
    EXPECT_EQ(PrepareImprPageSetting(nine), 9u);

    // In the second case 00 00 00 01 is read low byte first as 0x01000000. Read big-endian it
    // would be 1 and would pass a check against the buffer size.
    const ByteList refused[] = {
        Bytes({0, 0, 1, 9, 0, 0, 0, 0x40}),  // announces 9, holds 8
        Bytes({0, 0, 1, 0, 0, 0, 1, 0x40}),  // announces 16 MiB
        Bytes({0, 0, 1, 6, 0, 0}),           // too short for its length field
    };
    for (const ByteList& original : refused) {
        ByteList record = original;
        EXPECT_FALSE(PrepareImprPageSetting(record).has_value());
        EXPECT_EQ(record, original);
    }
}

TEST(ImprinterRecords, RepliesTurnTheirNumbersToHostOrder)
{
    ByteList inquiry(71, 0);
    inquiry[14] = 0x0A;
    inquiry[17] = 0x0D;
    EXPECT_EQ(ImprInquiryFromReply(inquiry).Get(DWordField{14}), 0x0A00000Du);

    ByteList info(71, 0);
    // One byte is set in each field, at its first or last position, so both a wrong offset and a
    // wrong byte order change the value.
    info[3] = 0x01;   // 32-bit at 3
    info[41] = 0x02;  // last byte of the 32-bit field at 38
    info[44] = 0x03;  // 16-bit at 44
    info[23] = 0x04;  // 16-bit at 23
    ImprInfoRecord infoRecord = ImprInfoFromReply(info);
    EXPECT_EQ(infoRecord.Get(DWordField{3}), 0x01000000u);
    EXPECT_EQ(infoRecord.Get(DWordField{38}), 0x02u);
    EXPECT_EQ(infoRecord.Get(WordField{44}), 0x0300);
    EXPECT_EQ(infoRecord.Get(WordField{23}), 0x0400);

    ByteList nvm(528, 0xEE);  // more than the 521 bytes asked for
    nvm[117] = 0x12;
    nvm[118] = 0x34;
    ImprNVMDataRecord nvmRecord = ImprNVMDataFromReply(nvm);
    EXPECT_EQ(nvmRecord.Get(WordField{117}), 0x1234);
    EXPECT_EQ(nvmRecord.Get(DWordField{17}), 0xEEEEEEEEu);
    // The record has room past byte 520, but only 521 reply bytes are taken. The tail must
    // therefore be zero although the reply holds 0xEE there.
    for (std::size_t i = 521; i < 528; ++i) {
        EXPECT_EQ(nvmRecord.bytes[i], 0) << "byte " << i;
    }

    // The two values sit at bytes 7 and 8. A reply holding only the first gives no result rather
    // than half a pair.
    EXPECT_EQ(ImprInkRemainingFromReply(Bytes({0, 0, 1, 0, 0, 0, 9, 87, 5})), (std::array<std::uint8_t, 2>{87, 5}));
    EXPECT_FALSE(ImprInkRemainingFromReply(Bytes({0, 0, 1, 0, 0, 0, 9, 87})).has_value());
}

}  // namespace
