/*
 * Checks the driver's JFIF header writer, its Exif segment builder and its marker writers byte by
 * byte. One HeaderArgs goes to both SizeOf and Write, so the announced size and the written header
 * describe the same layout; WalkSegments then splits the header, and SegmentsOf picks out the
 * segments a test compares with expected bytes. Refusals are tested as well, with buffers filled
 * beforehand so that any stray write shows.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/jpeg/exif_segment.h"
#include "driver/jpeg/jfif_header.h"
#include "driver/jpeg/jfif_layout.h"
#include "driver/jpeg/jpeg_markers.h"
#include "driver/jpeg/jpeg_quantization.h"
#include "driver/jpeg/jpeg_zigzag.h"
#include "tests/common/jpeg/jpeg_segments.h"
#include "tests/common/jpeg/libjpeg_codec.h"
#include "tests/common/jpeg/tiff_reader.h"

namespace {

using j82test::Bytes;
using j82test::ReadBE16;
using j82test::ReadBE32;
using j82test::Segment;
using j82test::SegmentWalk;
using j82test::WalkSegments;

// Holds both quantisation tables in one array, luminance in the first 64 entries and chrominance
// in the next 64. The accessors return pointers into the object, so it must outlive the calls that
// use them.
struct Tables {
    QuantizationTablePair pair{};
    explicit Tables(int scale) { BuildQuantizationTables(scale, pair); }
    const BYTE* luminance() const { return pair.data(); }
    const BYTE* chrominance() const { return pair.data() + 64; }
};

// Arguments of a colour header that a test changes where it needs to. The two resolutions differ
// so that swapped densities would be noticed.
struct HeaderArgs {
    BYTE sampling = kJpegSampling422;
    BYTE bits = 24;
    WORD width = 1700;
    DWORD lines = 2200;
    WORD xRes = 200;
    WORD yRes = 300;
    bool restart = false;
    std::string make = "Stravo";
    std::string model = "Stravo J82";
};

int SizeOf(const HeaderArgs& a)
{
    int size = -1;
    // EXPECT and not ASSERT, since a fatal assertion returns without a value and does not compile
    // in a function that returns int.
    EXPECT_TRUE(AVGetJFIFHeaderSize(a.sampling, a.bits, &size, a.restart, a.make, a.model));
    return size;
}

// Returns an empty buffer when the writer refuses, otherwise the full capacity and not just the
// header. With 4096 bytes the header is followed by 0xEE filler, so callers take positions from
// the segment walk instead of from the buffer's size.
Bytes Write(const HeaderArgs& a, const Tables& tables, size_t capacity)
{
    Bytes out(capacity, 0xEE);
    if (!WriteJFIFHeader(out.data(), out.size(), a.sampling, a.bits, a.width, a.lines, a.xRes, a.yRes,
                         tables.luminance(), tables.chrominance(), a.restart, a.make, a.model))
        return {};
    return out;
}

// The pointers lead into walk.segments, so the walk has to stay alive and unchanged while they are
// used. Stream order is kept, and the result is empty if the marker does not occur; callers that
// take element 0 rely on the segment being there.
std::vector<const Segment*> SegmentsOf(const SegmentWalk& walk, BYTE marker)
{
    std::vector<const Segment*> found;
    for (const Segment& s : walk.segments) {
        if (s.marker == marker) found.push_back(&s);
    }
    return found;
}

TEST(JfifHeaderSize, WorkedExamples)
{
    HeaderArgs colour;
    colour.sampling = kJpegSampling422;
    colour.make = "Stravo";       // 6 characters
    colour.model = "0123456789";  // 10 characters
    // 44 fixed bytes, 8 for the make (6 + 1 rounded up to a multiple of 4) and 12 for the model
    // (10 + 1 rounded up).
    EXPECT_EQ(BuildExifSegment(colour.make, colour.model).totalLength, 64u);
    // 89 is SOI 2, APP0 18 and the first DQT 69. Then come the second DQT, SOF0 19, four Huffman
    // tables (33 + 183 twice), SOS 14, and APP1 with 4 bytes of marker and length before its 64.
    EXPECT_EQ(SizeOf(colour), 691);  // 89 + 69 + 19 + 432 + 14 + 68

    HeaderArgs gray = colour;
    gray.sampling = kJpegSamplingGray;
    gray.bits = 8;
    gray.restart = true;
    // One DQT and one pair of Huffman tables remain, SOF0 and SOS lose 6 and 4 bytes with the two
    // chroma components, and the restart setting adds a DRI of 6.
    EXPECT_EQ(SizeOf(gray), 402);  // 89 + 6 + 13 + 216 + 10 + 68
}

// Every sampling mode, depth, restart setting and string length: the header
// fills exactly the size announced, its segments chain up to SOS, and a
// buffer one byte short is refused untouched.
TEST(JfifHeaderSize, EqualsTheWrittenHeaderInEveryLayout)
{
    const Tables tables(50);
    // The bare 0 and 5 stand beside the named modes and must give a well-formed header too.
    const BYTE samplings[] = {0, kJpegSampling420, kJpegSampling422, kJpegSampling444, kJpegSamplingGray, 5};
    for (BYTE sampling : samplings) {
        for (BYTE bits : {BYTE{8}, BYTE{24}}) {
            for (bool restart : {false, true}) {
                // The lengths lie on both sides of the rounding to 4: with the zero, 3 characters
                // take 4 bytes and 4 take 8, while 7 take 8 and 8 take 12.
                for (size_t makeLength : {0, 1, 3, 4, 6, 7, 8}) {
                    for (size_t modelLength : {0, 2, 3, 4, 5, 10, 18, 31}) {
                        HeaderArgs a;
                        a.sampling = sampling;
                        a.bits = bits;
                        a.restart = restart;
                        a.make = std::string(makeLength, 'M');
                        a.model = std::string(modelLength, 'x');
                        const std::string where = "sampling " + std::to_string(sampling) + ", bits " +
                                                  std::to_string(bits) + ", restart " + std::to_string(restart) +
                                                  ", make " + std::to_string(makeLength) + ", model " +
                                                  std::to_string(modelLength);
                        const int size = SizeOf(a);
                        const Bytes exact = Write(a, tables, static_cast<size_t>(size));
                        // A refused write comes back empty, so this also catches a size that was
                        // announced too small.
                        ASSERT_EQ(exact.size(), static_cast<size_t>(size)) << where;
                        const SegmentWalk walk = WalkSegments(exact.data(), exact.size());
                        ASSERT_TRUE(walk.ok) << where << ": " << walk.error;
                        // SOS must end on the last byte; a size announced too large would leave
                        // filler behind it.
                        ASSERT_EQ(walk.end, exact.size()) << where;
                        // The depth alone decides how many tables there are: kJpegSamplingGray
                        // with 24 bits still gets two DQT and four DHT segments.
                        EXPECT_EQ(SegmentsOf(walk, kJpegDQT).size(), bits == 24 ? 2u : 1u) << where;
                        EXPECT_EQ(SegmentsOf(walk, kJpegDHT).size(), bits == 24 ? 4u : 2u) << where;
                        EXPECT_EQ(SegmentsOf(walk, kJpegDRI).size(), restart ? 1u : 0u) << where;

                        // The writer must find out that the room is short before it writes
                        // anything, or some of the filler would be gone.
                        Bytes shortBuffer(static_cast<size_t>(size) - 1, 0xEE);
                        EXPECT_FALSE(WriteJFIFHeader(shortBuffer.data(), shortBuffer.size(), a.sampling, a.bits,
                                                     a.width, a.lines, a.xRes, a.yRes, tables.luminance(),
                                                     tables.chrominance(), a.restart, a.make, a.model))
                            << where;
                        EXPECT_EQ(shortBuffer, Bytes(shortBuffer.size(), 0xEE)) << where;
                    }
                }
            }
        }
    }
}

TEST(JfifHeader, SegmentOrderAndFixedFields)
{
    const Tables tables(100);
    HeaderArgs a;
    a.restart = true;
    const Bytes h = Write(a, tables, 4096);
    ASSERT_FALSE(h.empty());
    const SegmentWalk walk = WalkSegments(h.data(), h.size());
    ASSERT_TRUE(walk.ok) << walk.error;
    std::vector<BYTE> order;
    for (const Segment& s : walk.segments) order.push_back(s.marker);
    EXPECT_EQ(order, (std::vector<BYTE>{kJpegSOI, kJpegAPP0, kJpegAPP1, kJpegDQT, kJpegDQT, kJpegDRI, kJpegSOF0,
                                        kJpegDHT, kJpegDHT, kJpegDHT, kJpegDHT, kJpegSOS}));

    // APP0 at 2: JFIF 1.01, aspect-ratio units, densities XRes and YRes.
    const Bytes app0(h.begin() + 2, h.begin() + 20);
    // The densities are two bytes each, high byte first: 200 is 00 C8 and 300 is 01 2C.
    EXPECT_EQ(app0, (Bytes{0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0x00, 0x01, 0x01, 0x00, 0x00, 200, 0x01, 0x2C,
                           0x00, 0x00}));
    // APP1 at 20.
    EXPECT_EQ(walk.segments[2].offset, 20u);

    const Segment& dri = *SegmentsOf(walk, kJpegDRI)[0];
    // A segment's length here includes the marker, so the range runs from FF to the last byte. The
    // interval is 0xFFFF, the largest that DRI can express.
    EXPECT_EQ(Bytes(h.begin() + dri.offset, h.begin() + dri.offset + dri.length),
              (Bytes{0xFF, 0xDD, 0x00, 0x04, 0xFF, 0xFF}));

    const auto dqt = SegmentsOf(walk, kJpegDQT);
    // The first payload byte has the precision in its high half, 0 for 8-bit steps, and the table
    // number in its low half.
    EXPECT_EQ(h[dqt[0]->payload], 0x00);
    EXPECT_EQ(h[dqt[1]->payload], 0x01);
    for (size_t k = 0; k < 64; ++k) {
        // The tables are in natural order and the segment in zigzag order, so position k takes the
        // entry that the order table names; in the standard zigzag, position 2 takes entry 8.
        ASSERT_EQ(h[dqt[0]->payload + 1 + k], tables.luminance()[kJpegZigZagOrder[k]]) << k;
        ASSERT_EQ(h[dqt[1]->payload + 1 + k], tables.chrominance()[kJpegZigZagOrder[k]]) << k;
    }

    const Segment& sos = *SegmentsOf(walk, kJpegSOS)[0];
    // Three components follow, the first with Huffman tables 0 and the other two with tables 1
    // (0x11), then the spectral range 0 to 63 of a sequential scan.
    EXPECT_EQ(Bytes(h.begin() + sos.offset, h.begin() + sos.offset + sos.length),
              (Bytes{0xFF, 0xDA, 0x00, 0x0C, 0x03, 0x01, 0x00, 0x02, 0x11, 0x03, 0x11, 0x00, 0x3F, 0x00}));
}

TEST(JfifHeader, FrameCarriesSamplingWidthAndOneSidesHeight)
{
    const Tables tables(100);
    struct Case {
        BYTE sampling;
        BYTE bits;
        DWORD lines;
        Bytes frame;
    };
    // After the precision byte 08 come height and width, high byte first: 0x0898 is 2200, 0x0CE4
    // is 3300 and 0x06A4 is 1700. The first component's factors are 0x22 for 2 by 2, 0x21 for 2 by
    // 1 and 0x11 for 1 by 1. The segment length is 8 plus 3 per component, so 17 or 11.
    const Case cases[] = {
        {kJpegSampling420,
         24,
         2200,
         {0xFF, 0xC0, 0x00, 0x11, 0x08, 0x08, 0x98, 0x06, 0xA4, 0x03, 0x01, 0x22, 0x00, 0x02, 0x11, 0x01, 0x03, 0x11,
          0x01}},
        {kJpegSampling422,
         24,
         3300,
         {0xFF, 0xC0, 0x00, 0x11, 0x08, 0x0C, 0xE4, 0x06, 0xA4, 0x03, 0x01, 0x21, 0x00, 0x02, 0x11, 0x01, 0x03, 0x11,
          0x01}},
        {kJpegSampling444,
         24,
         65535,
         {0xFF, 0xC0, 0x00, 0x11, 0x08, 0xFF, 0xFF, 0x06, 0xA4, 0x03, 0x01, 0x11, 0x00, 0x02, 0x11, 0x01, 0x03, 0x11,
          0x01}},
        // A side longer than SOF0 can say is held to 65535, not cut to its low 16 bits.
        {kJpegSampling444,
         24,
         0x10000 + 1200,
         {0xFF, 0xC0, 0x00, 0x11, 0x08, 0xFF, 0xFF, 0x06, 0xA4, 0x03, 0x01, 0x11, 0x00, 0x02, 0x11, 0x01, 0x03, 0x11,
          0x01}},
        {kJpegSamplingGray, 8, 70000, {0xFF, 0xC0, 0x00, 0x0B, 0x08, 0xFF, 0xFF, 0x06, 0xA4, 0x01, 0x01, 0x11, 0x00}},
        {kJpegSamplingGray, 8, 1, {0xFF, 0xC0, 0x00, 0x0B, 0x08, 0x00, 0x01, 0x06, 0xA4, 0x01, 0x01, 0x11, 0x00}},
    };
    for (const Case& c : cases) {
        HeaderArgs a;
        a.sampling = c.sampling;
        a.bits = c.bits;
        a.width = 1700;
        a.lines = c.lines;
        const Bytes h = Write(a, tables, 4096);
        const SegmentWalk walk = WalkSegments(h.data(), h.size());
        ASSERT_TRUE(walk.ok) << walk.error;
        const Segment& sof = *SegmentsOf(walk, kJpegSOF0)[0];
        EXPECT_EQ(Bytes(h.begin() + sof.offset, h.begin() + sof.offset + sof.length), c.frame)
            << "sampling " << int(c.sampling) << ", lines " << c.lines;
    }
    // Zero passes through unchanged. 65536 is the first value to be held back; its low 16 bits
    // alone would be 0.
    EXPECT_EQ(JpegFrameHeight(0), 0);
    EXPECT_EQ(JpegFrameHeight(65536), 65535);
}

TEST(JfifHeader, HuffmanTablesAreTheStandardOnes)
{
    const Tables tables(100);
    const Bytes h = Write(HeaderArgs{}, tables, 4096);
    const SegmentWalk walk = WalkSegments(h.data(), h.size());
    ASSERT_TRUE(walk.ok);
    const auto dht = SegmentsOf(walk, kJpegDHT);
    ASSERT_EQ(dht.size(), 4u);
    // The high half is the class, 0 for DC and 1 for AC, and the low half the table number, so
    // each DC table comes before the AC table of the same number.
    const BYTE classAndId[] = {0x00, 0x10, 0x01, 0x11};
    // Marker 2, length 2, class byte 1 and 16 code counts make 21 bytes; 12 DC or 162 AC symbols
    // bring that to 33 or 183.
    const size_t lengths[] = {33, 183, 33, 183};
    for (int i = 0; i < 4; ++i) {
        const Segment& s = *dht[i];
        EXPECT_EQ(s.length, lengths[i]);
        EXPECT_EQ(h[s.payload], classAndId[i]);
        const j82test::HuffmanDefinition standard = j82test::LibjpegStandardHuffman(i);
        // The 16 counts come right after the class byte, and the symbols fill the rest of the
        // segment.
        EXPECT_EQ(Bytes(h.begin() + s.payload + 1, h.begin() + s.payload + 17), standard.counts) << "table " << i;
        EXPECT_EQ(Bytes(h.begin() + s.payload + 17, h.begin() + s.offset + s.length), standard.symbols)
            << "table " << i;
    }
}

TEST(JfifHeader, GrayScanHasOneComponent)
{
    const Tables tables(100);
    HeaderArgs a;
    a.sampling = kJpegSamplingGray;
    a.bits = 8;
    const Bytes h = Write(a, tables, 4096);
    const SegmentWalk walk = WalkSegments(h.data(), h.size());
    ASSERT_TRUE(walk.ok);
    const Segment& sos = *SegmentsOf(walk, kJpegSOS)[0];
    // The length is 6 plus 2 per component, so 8 here against 12 for colour.
    EXPECT_EQ(Bytes(h.begin() + sos.offset, h.begin() + sos.offset + sos.length),
              (Bytes{0xFF, 0xDA, 0x00, 0x08, 0x01, 0x01, 0x00, 0x00, 0x3F, 0x00}));
}

TEST(JfifHeader, RefusesMissingBuffersAndTables)
{
    const Tables tables(100);
    HeaderArgs a;
    Bytes out(4096, 0xEE);
    EXPECT_FALSE(WriteJFIFHeader(nullptr, 4096, a.sampling, a.bits, a.width, a.lines, a.xRes, a.yRes,
                                 tables.luminance(), tables.chrominance(), false, a.make, a.model));
    // The depth asks for both tables, so a missing chrominance table is refused at 24 bits.
    EXPECT_FALSE(WriteJFIFHeader(out.data(), out.size(), a.sampling, 24, a.width, a.lines, a.xRes, a.yRes,
                                 tables.luminance(), nullptr, false, a.make, a.model));
    // A chrominance table does not make up for the missing luminance table, which is needed at 8
    // bits too.
    EXPECT_FALSE(WriteJFIFHeader(out.data(), out.size(), a.sampling, 8, a.width, a.lines, a.xRes, a.yRes, nullptr,
                                 tables.chrominance(), false, a.make, a.model));
    // Has to come before the call below, which succeeds and overwrites the filler.
    EXPECT_EQ(out, Bytes(4096, 0xEE));
    // Grey needs no chrominance table.
    EXPECT_TRUE(WriteJFIFHeader(out.data(), out.size(), kJpegSamplingGray, 8, a.width, a.lines, a.xRes, a.yRes,
                                tables.luminance(), nullptr, false, a.make, a.model));
    int size = 0;
    EXPECT_FALSE(AVGetJFIFHeaderSize(a.sampling, a.bits, nullptr, false, a.make, a.model));
    // Strings that no APP1 segment can carry.
    EXPECT_FALSE(
        AVGetJFIFHeaderSize(a.sampling, a.bits, &size, false, std::string(40000, 'm'), std::string(40000, 'n')));
    // Here the make alone is already too long, and the writer has to refuse it without a size
    // query before it.
    EXPECT_FALSE(WriteJFIFHeader(out.data(), out.size(), a.sampling, a.bits, a.width, a.lines, a.xRes, a.yRes,
                                 tables.luminance(), tables.chrominance(), false, std::string(70000, 'm'), a.model));
}

TEST(ExifSegment, LayoutFieldByField)
{
    const ExifSegment segment = BuildExifSegment("Stravo", "Stravo J82 Scanner");
    // The fixed 44 bytes are the signature 6, the TIFF header 8, the entry count 2, two entries of
    // 12 and the next-IFD field 4.
    const size_t pa = 8, pb = 20;  // 7 and 19 bytes, rounded up to multiples of 4
    EXPECT_EQ(segment.entryCount, 2);
    EXPECT_EQ(segment.stringAreaLength, pa + pb);
    ASSERT_EQ(segment.totalLength, 44 + pa + pb);
    ASSERT_EQ(segment.data.size(), segment.totalLength);
    const BYTE* d = segment.data.data();
    EXPECT_EQ(Bytes(d, d + 16), (Bytes{'E', 'x', 'i', 'f', 0, 0, 'M', 'M', 0x00, 0x2A, 0, 0, 0, 8, 0x00, 0x02}));
    // The count of 7 includes the zero but not the padding. Offsets start at the TIFF header, 6
    // bytes into the data, so 38 means position 44.
    EXPECT_EQ(Bytes(d + 16, d + 28), (Bytes{0x01, 0x0F, 0x00, 0x02, 0, 0, 0, 7, 0, 0, 0, 38}));
    // The model lies behind the padded make, at 38 + 8 = 46.
    EXPECT_EQ(Bytes(d + 28, d + 40), (Bytes{0x01, 0x10, 0x00, 0x02, 0, 0, 0, 19, 0, 0, 0, 38 + pa}));
    EXPECT_EQ(ReadBE32(d + 40), 0u);
    // The length is passed explicitly because the comparison has to include the zeros, where a
    // plain C string would stop.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(d + 44), pa), std::string("Stravo\0\0", pa));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(d + 44 + pa), pb), std::string("Stravo J82 Scanner\0\0", pb));
}

TEST(ExifSegment, ParsesBackForEveryStringLength)
{
    // Lengths 0 to 9 cover each remainder of the rounding for both strings, in 100 pairs.
    for (size_t makeLength = 0; makeLength <= 9; ++makeLength) {
        for (size_t modelLength = 0; modelLength <= 9; ++modelLength) {
            const std::string make(makeLength, 'A');
            const std::string model(modelLength, 'b');
            const ExifSegment segment = BuildExifSegment(make, model);
            const j82test::ExifStrings back = j82test::ReadExifStrings(segment.data.data(), segment.data.size());
            ASSERT_TRUE(back.ifd.ok) << back.ifd.error;
            EXPECT_TRUE(back.ifd.bigEndian);
            // Empty strings keep their entries as well, so they read back as empty and not as
            // missing.
            EXPECT_EQ(back.ifd.entries.size(), 2u);
            EXPECT_EQ(back.ifd.nextIfd, 0u);
            EXPECT_EQ(back.make, make);
            EXPECT_EQ(back.model, model);
            EXPECT_EQ(segment.totalLength % 4, 0u);
        }
    }
}

// The Exif segment as libjpeg hands it back from a written header.
TEST(ExifSegment, IsTheApp1SegmentOfTheHeader)
{
    const Tables tables(100);
    HeaderArgs a;
    a.make = "Lumexa";
    a.model = "Stravo J82 Scanner";
    const Bytes h = Write(a, tables, 4096);
    const SegmentWalk walk = WalkSegments(h.data(), h.size());
    ASSERT_TRUE(walk.ok);
    const Segment& app1 = *SegmentsOf(walk, kJpegAPP1)[0];
    const ExifSegment expected = BuildExifSegment(a.make, a.model);
    // The APP1 length counts its own two bytes on top of the Exif data.
    EXPECT_EQ(ReadBE16(h.data() + app1.offset + 2), expected.totalLength + 2);
    EXPECT_EQ(Bytes(h.begin() + app1.payload, h.begin() + app1.offset + app1.length), expected.data);
}

TEST(JpegMarkers, RestartNumbersWrapAfterEightAndEndOfImage)
{
    BYTE out[2] = {};
    // Numbers 0 to 16 pass the wrap twice: 7 gives D7, 8 gives D0 again, and so does 16.
    for (DWORD n = 0; n < 17; ++n) {
        ASSERT_EQ(WriteRSTMarker(n, out, sizeof(out)), 2u);
        EXPECT_EQ(out[0], 0xFF);
        EXPECT_EQ(out[1], 0xD0 + n % 8) << n;
    }
    ASSERT_EQ(WriteEOIMarker(out, sizeof(out)), 2u);
    EXPECT_EQ(out[0], 0xFF);
    EXPECT_EQ(out[1], 0xD9);
}

TEST(JpegMarkers, NeverWritePastTheRoomLeft)
{
    BYTE out[2] = {0xAA, 0xAA};
    // One byte of room would hold the FF, but half a marker must not be written: the result is 0
    // and both bytes keep their 0xAA.
    EXPECT_EQ(WriteRSTMarker(3, out, 1), 0u);
    EXPECT_EQ(WriteEOIMarker(out, 1), 0u);
    EXPECT_EQ(WriteEOIMarker(out, 0), 0u);
    // A null buffer counts as no room, whatever size is claimed for it.
    EXPECT_EQ(WriteEOIMarker(nullptr, 2), 0u);
    EXPECT_EQ(out[0], 0xAA);
    EXPECT_EQ(out[1], 0xAA);
}

}  // namespace
