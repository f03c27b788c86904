// The layouts of SET WINDOW: the scan-window record's own fields, the
// 96-byte second-generation block and the classic block, each against bytes
// written out by hand.
#include <vector>

#include "driver/device/set_window_data.h"
#include "driver/device/window_data_new.h"
#include "tests/common/j82_model/j82_settings_harness.h"

namespace {

using namespace WindowField;
using Bytes = std::vector<std::uint8_t>;

// Copies the range into a vector so that gtest can compare it and print it on a mismatch. The
// range is not checked against the data, so a caller has to know that enough bytes are there; the
// classic tests assert the payload's size before they slice it.
Bytes Slice(const std::uint8_t* data, std::size_t from, std::size_t count)
{
    return Bytes(data + from, data + from + count);
}

WindowDescriptor DefaultJ82Window()
{
    j82test::J82Settings settings;
    // EXPECT and not ASSERT, because a fatal assertion returns void and cannot stand in a function
    // that returns a value. A failed InitWith is reported, but the window is still handed back and
    // the calling test goes on.
    EXPECT_TRUE(settings.InitWith());
    return settings.FrontWindow();
}

TEST(WindowRecord, WritesEveryMultiByteFieldLittleEndianAtItsOffset)
{
    WindowDescriptor w;
    // The bytes within each value differ, so a swapped or shifted byte shows up. HalftoneNum,
    // PixelNum, LineNum and BExposure lie at the odd offsets 27, 45, 47 and 55, so the fields
    // cannot be taken as aligned words.
    w.Set(XStart, 0x11223344);
    w.Set(HalftoneNum, 0xA1B2);
    w.Set(PixelNum, 0xC1D2);
    w.Set(LineNum, 0xE1F2);
    w.Set(BExposure, 0x0102);
    w.Set(PaperHandlingFlags, 0x000000F1);
    w.Set(RequestedLines, 0x00010203);
    EXPECT_EQ(Slice(w.bytes.data(), 6, 4), (Bytes{0x44, 0x33, 0x22, 0x11}));
    EXPECT_EQ(Slice(w.bytes.data(), 27, 2), (Bytes{0xB2, 0xA1}));
    EXPECT_EQ(Slice(w.bytes.data(), 45, 4), (Bytes{0xD2, 0xC1, 0xF2, 0xE1}));
    EXPECT_EQ(Slice(w.bytes.data(), 55, 2), (Bytes{0x02, 0x01}));
    EXPECT_EQ(Slice(w.bytes.data(), 139, 8), (Bytes{0xF1, 0, 0, 0, 0x03, 0x02, 0x01, 0x00}));
    // Nothing else was touched.
    std::size_t changed = 0;
    for (std::uint8_t b : w.bytes) changed += b != 0;
    // The sum of the non-zero bytes written above: 4 for XStart, 2 each for HalftoneNum, PixelNum,
    // LineNum and BExposure, 1 for PaperHandlingFlags and 3 for RequestedLines. A setter that
    // spills into a neighbouring field raises it.
    EXPECT_EQ(changed, 16u);
}

TEST(WindowRecord, SplitsTheCountsInto24Bits)
{
    WindowDescriptor w;
    // A count is split between a 16-bit field and a separate high byte: 0x345678 is held as
    // PixelNum 0x5678 and HiBytePixelNum 0x34. The top byte 0x12 has no place and is dropped
    // without an error.
    SetBytesPerLine(w, 0x12345678);  // only 24 bits are kept
    SetLineCount(w, 0x00ABCDEF);
    EXPECT_EQ(BytesPerLineOf(w), 0x345678u);
    EXPECT_EQ(w.Get(PixelNum), 0x5678);
    EXPECT_EQ(w.Get(HiBytePixelNum), 0x34);
    EXPECT_EQ(LineCountOf(w), 0xABCDEFu);
    EXPECT_EQ(w.Get(HiByteLineNum), 0xAB);
}

TEST(WindowDataNew, OfTheDefaultWindowIsTheReferenceBlock)
{
    // clang-format off
    const Bytes expected = {
        0x00, 0x00, 0x02, 0x00, 0x60, 0x04, 0xB0,  // header, 96, 1200
        0x00, 0x00, 0x00, 0x54,                    // XStart 84
        0x00, 0x00, 0x00, 0x00,                    // YStart
        0x00, 0x00, 0x27, 0xD8,                    // Width 10200
        0x00, 0x00, 0x33, 0xA0,                    // Length 13216
        0x01, 0x2C, 0x01, 0x2C,                    // 300 x 300
        0x00, 0x00, 0x09, 0xF6,                    // 7650 / 3 pixels
        0x00, 0x00, 0x19, 0xD0,                    // 6608 lines
        0x00, 0x00, 0x1D, 0xE2,                    // 7650 bytes per line
        0x00, 0x00, 0x00, 0x80,                    // colour
        0x00, 0x04,                                // feeder, duplex
        0x03, 0x02, 0x4B,                          // JPEG, 4:2:2, quality 75
        0x00, 0x00,
        0x80, 0x80,                                // contrast, brightness
        0x7F, 0xFF, 0x00, 0x00, 0x80,              // halftone, highlight, shadow, options, threshold
        0x00, 0x00, 0x00, 0x00, 0x00,              // pages per job, background lines
        0x00, 0x01, 0x00, 0x00, 0x00,              // double feed, continuous
    };
    // clang-format on
    const WindowDataNew block = BuildWindowDataNew(DefaultJ82Window(), {});
    // The block is big-endian where the record is little-endian: Width 10200 is D8 27 in the
    // record and 27 D8 here. The table is compared in one piece, so a field added in the middle
    // moves everything after it.
    EXPECT_EQ(Slice(block.bytes.data(), 0, expected.size()), expected);
    // The table covers bytes 0 to 66; the other 29 of the 96 must be zero.
    EXPECT_EQ(Slice(block.bytes.data(), expected.size(), 96 - expected.size()), Bytes(96 - expected.size(), 0));
}

TEST(WindowDataNew, CountsPixelsAndNamesTheImageKind)
{
    struct Case {
        BYTE imageComp;
        WORD halftone;
        std::uint32_t pixelsField;  // bytes 27-30
        std::uint32_t kindField;    // bytes 39-42
    };
    // With 300 bytes per line, colour has 300 / 3 = 100 pixels, gray 300, and the one-bit kinds
    // 300 x 8 = 2400. For ImageComp 1 the halftone number decides between kinds 2 and 4. The
    // unknown ImageComp 3 gives 0 for both pixels and kind, while the bytes per line are still
    // sent.
    const Case cases[] = {
        {5, 127, 100, 128}, {2, 127, 300, 16}, {0, 0, 2400, 1}, {1, 1, 2400, 2}, {1, 0, 2400, 4}, {3, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int{c.imageComp});
        WindowDescriptor w;
        w.Set(ImageComp, c.imageComp);
        w.Set(HalftoneNum, c.halftone);
        SetBytesPerLine(w, 300);
        const WindowDataNew block = BuildWindowDataNew(w, {});
        EXPECT_EQ(LoadBE32(&block.bytes[27]), c.pixelsField);
        EXPECT_EQ(LoadBE32(&block.bytes[35]), 300u);
        EXPECT_EQ(LoadBE32(&block.bytes[39]), c.kindField);
        EXPECT_EQ(block.bytes[51], 128);  // Brightness 0 goes as 128
        EXPECT_EQ(block.bytes[50], 128);
    }
}

TEST(WindowDataNew, NamesTheSourceAndTheCompression)
{
    struct Case {
        BYTE adf;
        BYTE capabilities;
        std::uint16_t source;
    };
    // ADF 0x60 is the flatbed, which gives source 0 even with the duplex bit 0x10 set. On the
    // feeder, duplex gives 4 and wins over bit 0x08, which gives 5 by itself; with neither bit the
    // source is 1.
    for (const Case& c : {Case{0x60, 0x10, 0}, Case{0xE0, 0x18, 4}, Case{0xE0, 0x08, 5}, Case{0xC0, 0x80, 1}}) {
        WindowDescriptor w;
        w.Set(ADF, c.adf);
        w.Set(SetCapEx1, c.capabilities);
        EXPECT_EQ(WindowSourceCode(w), c.source);
        // The block is a temporary that lives until the end of the full expression, so its byte
        // may be read here but its address must not be kept for a later statement.
        EXPECT_EQ(LoadBE16(&BuildWindowDataNew(w, {}).bytes[43]), c.source);
    }
    // Types 1 and 2 share code 3, so the type cannot be told back from the block.
    for (auto [type, code] : {std::pair{0, 0}, std::pair{2, 3}, std::pair{3, 4}, std::pair{1, 3}}) {
        WindowDescriptor w;
        w.Set(CompressType, static_cast<BYTE>(type));
        EXPECT_EQ(BuildWindowDataNew(w, {}).bytes[45], code) << type;
    }
}

TEST(WindowDataNew, BuildsTheDoubleFeedByteFromTheDetectionAndTheAction)
{
    struct Case {
        BYTE mfd;
        BYTE capabilities;
        bool flag1;
        bool flag7;
        BYTE byte62;
        BYTE byte66;
    };
    // Byte 62 is built up from bits: 0x10 for detection, 0x08 for the stop, 0x04 for continuing,
    // 0x02 for staples and 0x01 from SetCapEx1 bit 0x04. Stop and continue is thus 0x10 + 0x08 +
    // 0x04 = 0x1C. Without detection the action bits are left out, and flag 7 does not set byte 66
    // either.
    const Case cases[] = {
        {0x10, 0x00, false, false, 0x18, 0x00},  // detection, stop
        {0x18, 0x00, false, true, 0x1C, 0x80},   // stop and continue; flag 7 marks detection
        {0x10, 0x40, false, false, 0x10, 0x00},  // action None
        {0x08, 0x00, false, true, 0x00, 0x00},   // detection off
        {0x00, 0x04, false, false, 0x01, 0x00},
        {0x12, 0x00, true, false, 0x1A, 0x00},  // staple detection through flag 1
        {0x12, 0x00, false, false, 0x18, 0x00},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "MFDenable " << int{c.mfd} << " SetCapEx1 " << int{c.capabilities});
        WindowDescriptor w;
        w.Set(MFDenable, c.mfd);
        w.Set(SetCapEx1, c.capabilities);
        const WindowDataNew block = BuildWindowDataNew(w, {c.flag1, c.flag7});
        EXPECT_EQ(block.bytes[62], c.byte62);
        EXPECT_EQ(block.bytes[66], c.byte66);
    }
}

TEST(WindowDataNew, BuildsThePaperBytesFromTheFirstPaperFlags)
{
    WindowDescriptor w;
    w.Set(PaperHandlingFlags, 0xF1);  // long length, carrier, catch, stop after length, no rewind
    w.Set(PaperModes, 0x20);          // long-document mode
    w.Set(SetCapEx1, 0x80);
    w.Set(MFDenable, 0x02);
    const WindowDataNew block = BuildWindowDataNew(w, {});
    // The sum outgrows a byte: (4 + 0xF1) x 16 + 0x11 = 0xF61, of which 0x61 is kept. The upper
    // four paper flags are shifted out here.
    EXPECT_EQ(block.bytes[63], ((2 * 2 + 0xF1) * 16 + 0x10 + 1) % 256);
    EXPECT_EQ(block.bytes[64], 0xB0);
}

TEST(WindowDataNew, ReadsTheDropOutAsTheSenderCleansIt)
{
    struct Case {
        BYTE adf;
        BYTE cleaned;
        BYTE options;  // byte 55 without the other bits
    };
    // Gray drop-out bytes of the conversion: none, red, green, blue.
    for (const Case& c : {Case{0xF0, 0xC0, 0}, Case{0xC8, 0xC8, 2}, Case{0xD0, 0xD0, 4}, Case{0xD8, 0xD8, 6}}) {
        SCOPED_TRACE(int{c.adf});
        WindowDescriptor w;
        w.Set(ADF, c.adf);
        const WindowDescriptor before = w;
        EXPECT_EQ(BuildWindowDataNew(w, {}).bytes[55], c.options);
        EXPECT_EQ(w, before);  // building reads the block only
        // This changes the descriptor in place, so it has to come after the block is built and the
        // descriptor compared. 0xF0, the gray value without a drop-out, loses bits 0x20 and 0x10
        // and becomes 0xC0; a real drop-out channel is kept.
        ClearConflictingDropOut(w);
        EXPECT_EQ(w.Get(ADF), c.cleaned);
    }
    WindowDescriptor w;
    w.Set(ADF, 0xC8);
    w.Set(UseTrans, 0x40);
    w.Set(RIF, 0x83);
    // The 2 is the red drop-out, as in the loop above. The low bits 0x03 of RIF add nothing: the
    // default window has them too, and its byte 55 is 0.
    EXPECT_EQ(BuildWindowDataNew(w, {}).bytes[55], 0x20 + 2 + 1);
}

TEST(ClassicSetWindow, SendsTheStandardFieldsBigEndianAndTheRestAsHeld)
{
    const SetWindowData block = MakeSetWindowData(DefaultJ82Window(), 147);
    const SetWindowData before = block;
    ASSERT_EQ(ClassicSetWindowTransferLength(block), 155);
    const Bytes wire = ClassicSetWindowPayload(block);
    // Fatal, because the slices below read up to the last byte: 8 + 143 + 4 = 155.
    ASSERT_EQ(wire.size(), 155u);
    EXPECT_EQ(block, before);

    EXPECT_EQ(Slice(wire.data(), 0, 8), (Bytes{0, 0, 0, 0, 0, 0, 0x00, 0x93}));
    // A field's place on the wire is its descriptor offset plus the 8 header bytes, so XRes at
    // offset 2 is read at 10 and PixelNum at offset 45 at 53.
    EXPECT_EQ(Slice(wire.data(), 10, 4), (Bytes{0x01, 0x2C, 0x01, 0x2C}));
    EXPECT_EQ(Slice(wire.data(), 14, 4), (Bytes{0x00, 0x00, 0x00, 0x54}));
    EXPECT_EQ(Slice(wire.data(), 22, 8), (Bytes{0x00, 0x00, 0x27, 0xD8, 0x00, 0x00, 0x33, 0xA0}));
    EXPECT_EQ(Slice(wire.data(), 35, 2), (Bytes{0x00, 0x7F}));
    EXPECT_EQ(Slice(wire.data(), 53, 4), (Bytes{0x1D, 0xE2, 0x19, 0xD0}));
    EXPECT_EQ(Slice(wire.data(), 59, 6), (Bytes{0x00, 0x64, 0x00, 0x64, 0x00, 0x64}));
    // Single bytes go as they are; the vendor extension keeps the record's
    // little-endian order (requested lines 3300 at descriptor byte 143).
    EXPECT_EQ(wire[8 + 25], 5);
    EXPECT_EQ(wire[8 + 65], 75);
    EXPECT_EQ(Slice(wire.data(), 8 + 143, 4), (Bytes{0xE4, 0x0C, 0x00, 0x00}));
}

TEST(ClassicSetWindow, SendsNoMoreThanTheTransferLengthNorTheBlock)
{
    const WindowDescriptor window = DefaultJ82Window();
    const SetWindowData full = MakeSetWindowData(window, 147);
    const Bytes fullWire = ClassicSetWindowPayload(full);
    struct Case {
        std::uint16_t length;
        std::size_t sent;
    };
    // This model's descriptor length 62; lengths whose low byte passes the
    // block; a low byte that wraps.
    for (const Case& c : {Case{62, 70}, Case{200, 155}, Case{250, 2}, Case{0x0100 + 62, 70}}) {
        SCOPED_TRACE(c.length);
        const SetWindowData block = MakeSetWindowData(window, c.length);
        // The transfer length is one byte, so it wraps before the payload is held to the 155 bytes
        // of the block: 200 + 8 = 208 is cut to 155, 250 + 8 = 258 becomes 2, and 318 + 8 = 326
        // becomes 70.
        EXPECT_EQ(ClassicSetWindowTransferLength(block), static_cast<std::uint8_t>(c.length + 8));
        const Bytes wire = ClassicSetWindowPayload(block);
        ASSERT_EQ(wire.size(), c.sent);
        // The header is left out of the comparison because its length field differs from case to
        // case.
        EXPECT_EQ(Slice(wire.data(), 8, c.sent > 8 ? c.sent - 8 : 0),
                  Slice(fullWire.data(), 8, c.sent > 8 ? c.sent - 8 : 0));
    }
}

}  // namespace
