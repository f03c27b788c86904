// JPEG sides: the scan data of an engine that leaves the framing to the
// driver decodes behind the driver's own header to the page's pixels, in
// every sampling, with the driver's tables, also in restart segments; an
// engine-framed stream decodes by itself and carries the Exif variants.
#include <cstdlib>

#include "driver/jpeg/engine_exif_patch.h"
#include "driver/jpeg/jfif_header.h"
#include "driver/jpeg/jpeg_quantization.h"
#include "sim/feeder/side_content.h"
#include "sim/image/jpeg_side_image.h"
#include "tests/common/jpeg/libjpeg_codec.h"
#include "tests/common/jpeg/tiff_reader.h"
#include "tests/sim_feeder/feeder_fixture.h"

namespace feedertest {
namespace {

// Reads JPEG pages from the simulated feeder and proves them by decoding with libjpeg and
// comparing the pixels with the test page. For scan data without framing, the tests build the
// stream themselves: the driver's header, the bytes read, restart markers where segments meet, and
// an end marker. The header and the engine must work from the same job, since its size, sampling
// and quantization tables decide how the data decodes. For engine-framed streams the bytes are
// decoded as they come, then again after the driver's Exif patch of the first chunk.
sim::QuantizationTables DriverTables(int quality)
{
    QuantizationTablePair pair{};
    BuildQuantizationTables(JpegTableScale(static_cast<BYTE>(quality)), pair);
    sim::QuantizationTables tables{};
    // The two tables land one behind the other in a single array; DriverHeader passes the second
    // one as an offset of 64 entries.
    std::copy(pair.begin(), pair.end(), tables.begin());
    return tables;
}

// Gray sampling needs a one-channel job, and the other samplings start from colour lines. The
// tables are for quality 75 unless the caller replaces them before using the job.
sim::ImageJob JpegJob(sim::JpegSampling sampling, std::uint32_t pixels, std::uint32_t lines)
{
    const bool gray = sampling == sim::JpegSampling::Gray;
    sim::ImageJob job = RawJob(gray ? sim::LineKind::Gray : sim::LineKind::Color, pixels, lines);
    job.jpeg = true;
    job.sampling = sampling;
    job.tables = DriverTables(75);
    return job;
}

Bytes DriverHeader(const sim::ImageJob& job, bool restart)
{
    // The sampling's numeric value is handed to the driver as its JPEG mode, so the two numberings
    // have to agree.
    const BYTE mode = static_cast<BYTE>(job.sampling);
    const BYTE bits = job.format.kind == sim::LineKind::Color ? 24 : 8;
    int size = 0;
    // The size is asked for first and the buffer made to fit it. Both calls must get the same
    // mode, bits, restart flag and strings, or the size would not belong to the header written.
    EXPECT_TRUE(AVGetJFIFHeaderSize(mode, bits, &size, restart, "Stravo", "J82"));
    Bytes header(static_cast<std::size_t>(size));
    EXPECT_TRUE(WriteJFIFHeader(header.data(), header.size(), mode, bits, static_cast<WORD>(job.format.pixels),
                                job.linesPerSide, job.xRes, job.yRes, job.tables.data(), job.tables.data() + 64,
                                restart, "Stravo", "J82"));
    return header;
}

// The mean difference between the decoded pixels and the test page's, away
// from the tag at the start of each line.
double MeanError(const j82test::DecodeResult& decoded, sim::SheetSide side)
{
    double sum = 0;
    std::size_t n = 0;
    for (int y = 0; y < decoded.height; ++y) {
        // The first 16 pixels of a line are left out because the line's tag overwrites the test
        // page there.
        for (int x = 16; x < decoded.width; ++x) {
            for (int c = 0; c < decoded.components; ++c) {
                // Decoded pixels are stored row by row with their components side by side, so a
                // colour pixel takes three neighbouring bytes.
                const auto got =
                    decoded.pixels[(static_cast<std::size_t>(y) * decoded.width + x) * decoded.components + c];
                sum += std::abs(int(got) - int(sim::TestPagePixel(side, x, y, c)));
                ++n;
            }
        }
    }
    // With nothing to compare, as for an empty image or one at most 16 pixels wide, the huge value
    // makes the callers' upper bounds fail instead of passing on a zero.
    return n == 0 ? 1e9 : sum / n;
}

// One sampling together with the horizontal and vertical luma factors that the decoder should find
// in the header.
struct SamplingCase {
    const char* name;
    sim::JpegSampling sampling;
    int lumaH;
    int lumaV;
};

class DriverFramedJpeg : public FeederTest, public ::testing::WithParamInterface<SamplingCase> {};

TEST_P(DriverFramedJpeg, ScanDataDecodesBehindTheDriversHeaderToThePagesPixels)
{
    const SamplingCase& c = GetParam();
    const sim::ImageJob job = JpegJob(c.sampling, 96, 40);
    feeder.SetImageJob(job);
    feeder.LoadTestSheets(1);

    Bytes scan;
    // Small reads cut the compressed data at arbitrary places, so the pieces only decode once they
    // are joined in order.
    std::vector<ImageReadResult> reads = ReadPage(256);
    for (const auto& r : reads) scan.insert(scan.end(), r.data.begin(), r.data.end());
    ASSERT_FALSE(reads.empty());
    ASSERT_TRUE(reads.back().sense);
    EXPECT_EQ(reads.back().sense->ascq, 0x04);
    EXPECT_EQ(reads.back().sense->width, 96u);
    EXPECT_EQ(reads.back().sense->lines, 40u);
    // The byte count in the last sense covers the whole image, not just the final read.
    EXPECT_EQ(reads.back().sense->bytes, scan.size());
    // Scan data only: no SOI of its own, no EOI at the end.
    ASSERT_GE(scan.size(), 2u);
    EXPECT_FALSE(scan[0] == 0xFF && scan[1] == 0xD8);
    EXPECT_FALSE(scan[scan.size() - 2] == 0xFF && scan[scan.size() - 1] == 0xD9);

    Bytes stream = DriverHeader(job, false);
    stream.insert(stream.end(), scan.begin(), scan.end());
    // The engine sends no end marker, and without one libjpeg would warn, which the check for zero
    // warnings would catch.
    stream.insert(stream.end(), {0xFF, 0xD9});
    const j82test::DecodeResult decoded = j82test::DecodeWithLibjpeg(stream);
    ASSERT_TRUE(decoded.ok) << decoded.error;
    EXPECT_EQ(decoded.warnings, 0);
    EXPECT_EQ(decoded.width, 96);
    // With 4:2:0 an MCU covers 16 lines, so 40 lines are coded as three MCU rows; the height in
    // the header cuts the padding off again.
    EXPECT_EQ(decoded.height, 40);
    EXPECT_EQ(decoded.lumaH, c.lumaH);
    EXPECT_EQ(decoded.lumaV, c.lumaV);
    // JPEG is lossy, so the pixels are compared by mean error and not for equality.
    EXPECT_LT(MeanError(decoded, sim::SheetSide::Front), 4.0);
}

INSTANTIATE_TEST_SUITE_P(Samplings, DriverFramedJpeg,
                         ::testing::Values(SamplingCase{"Yuv420", sim::JpegSampling::Yuv420, 2, 2},
                                           SamplingCase{"Yuv422", sim::JpegSampling::Yuv422, 2, 1},
                                           SamplingCase{"Yuv444", sim::JpegSampling::Yuv444, 1, 1},
                                           SamplingCase{"Gray", sim::JpegSampling::Gray, 1, 1}),
                         [](const ::testing::TestParamInfo<SamplingCase>& info) {
                             // The name becomes part of the test's name, so it must be unique
                             // within the suite and hold only letters, digits or underscores.
                             return std::string(info.param.name);
                         });

TEST_F(FeederTest, DriverFramedJpegUsesExactlyTheTablesSent)
{
    sim::ImageJob job = JpegJob(sim::JpegSampling::Yuv422, 32, 16);
    // The quality 92 tables replace the default ones before the job goes to both the engine and
    // the header, so the two sides stay in step.
    job.tables = DriverTables(92);
    feeder.SetImageJob(job);
    feeder.LoadTestSheets(1);
    Bytes stream = DriverHeader(job, false);
    for (const auto& r : ReadPage(1 << 16)) stream.insert(stream.end(), r.data.begin(), r.data.end());
    stream.insert(stream.end(), {0xFF, 0xD9});
    const j82test::DecodeResult decoded = j82test::DecodeWithLibjpeg(stream);
    ASSERT_TRUE(decoded.ok) << decoded.error;
    EXPECT_EQ(decoded.warnings, 0);
    // With other tables than the engine's the same data would decode to other pixels.
    EXPECT_LT(MeanError(decoded, sim::SheetSide::Front), 3.0);
}

TEST_F(FeederTest, RestartSegmentsDecodeWithTheMarkersTheDriverInserts)
{
    // Duplex, mode 6: the sides come by turns at restart boundaries.
    sim::ImageJob job = JpegJob(sim::JpegSampling::Gray, 64, 40);
    job.sides = sim::SideSelection::Duplex;
    job.transferMode = sim::kTransferRestart;
    job.segmentLines = 16;
    feeder.SetImageJob(job);
    feeder.LoadTestSheets(1);

    Bytes sides[2];
    std::uint32_t restart[2] = {0, 0};
    std::vector<std::uint32_t> segmentLines[2];
    std::size_t side = 0;
    const auto reads = ReadPage(1 << 16);
    // Each side's 40 lines make segments of 16, 16 and 8, so two sides give six reads.
    ASSERT_EQ(reads.size(), 6u);
    for (const auto& r : reads) {
        ASSERT_TRUE(r.sense);
        sides[side].insert(sides[side].end(), r.data.begin(), r.data.end());
        segmentLines[side].push_back(r.sense->lines);
        if (r.sense->ascq == 0x22) {
            // Markers run from D0 to D7 and start over, counted for each side on its own. Here
            // each side gets D0 after its first segment and D1 after its second; the last segment,
            // which ends with 0x04, gets none.
            sides[side].insert(sides[side].end(), {0xFF, static_cast<std::uint8_t>(0xD0 + restart[side]++ % 8)});
        } else {
            EXPECT_EQ(r.sense->ascq, 0x04);
        }
        // Relies on the strict front, back, front order of the reads; index 0 is the front.
        side = 1 - side;
    }
    for (std::size_t s = 0; s < 2; ++s) {
        SCOPED_TRACE(s);
        EXPECT_EQ(segmentLines[s], (std::vector<std::uint32_t>{16, 16, 8}));
        Bytes stream = DriverHeader(job, true);
        // The header's restart interval made to match the engine's segments:
        // 2 MCU rows of 8 MCUs.
        for (std::size_t i = 0; i + 5 < stream.size(); ++i) {
            // Finds the DRI segment. Its marker is followed by two length bytes, so the interval
            // lies at offsets 4 and 5, high byte first: 0 and 16 mean 16 MCUs.
            if (stream[i] == 0xFF && stream[i + 1] == 0xDD) {
                stream[i + 4] = 0;
                stream[i + 5] = 16;
                break;
            }
        }
        stream.insert(stream.end(), sides[s].begin(), sides[s].end());
        stream.insert(stream.end(), {0xFF, 0xD9});
        const j82test::DecodeResult decoded = j82test::DecodeWithLibjpeg(stream);
        ASSERT_TRUE(decoded.ok) << decoded.error;
        EXPECT_EQ(decoded.warnings, 0);
        EXPECT_LT(MeanError(decoded, s == 0 ? sim::SheetSide::Front : sim::SheetSide::Back), 4.0);
    }
}

struct ExifCase {
    const char* name;
    sim::ExifVariant variant;
};

// The default profile with engine framing switched on, so that the engine sends a complete JPEG
// stream.
sim::ModelProfile EngineFramingProfile()
{
    sim::ModelProfile profile = sim::J82Profile();
    profile.engineFramedJpeg = true;
    return profile;
}

void PrintTo(const ExifCase& c, std::ostream* os) { *os << c.name; }
void PrintTo(const SamplingCase& c, std::ostream* os) { *os << c.name; }

class EngineFramedJpeg : public FeederTest, public ::testing::WithParamInterface<ExifCase> {
protected:
    // The profile has to be passed to the base constructor, where the fixture takes its model.
    EngineFramedJpeg() : FeederTest(EngineFramingProfile()) {}
};

// An ASCII value read as TIFF stores it: inside the entry up to four bytes,
// else at its offset.
std::optional<std::string> AsciiValue(const Bytes& segment, const std::optional<j82test::IfdEntry>& entry)
{
    if (!entry) return std::nullopt;
    // The TIFF data starts behind the six-byte Exif identifier, and entry positions and offsets
    // count from there.
    const std::uint8_t* tiff = segment.data() + 6;
    const std::size_t size = segment.size() - 6;
    if (entry->count > 4) return j82test::AsciiByOffset(tiff, size, *entry);
    // The value field starts 8 bytes into an entry, behind the tag, type and count. The count
    // includes the closing NUL, so "AB" has count 3 and is stored in place.
    if (entry->count == 0 || entry->position + 8 + entry->count > size) return std::nullopt;
    return std::string(reinterpret_cast<const char*>(tiff + entry->position + 8));
}

TEST_P(EngineFramedJpeg, TheWholeStreamDecodesAndItsExifParses)
{
    const ExifCase& c = GetParam();
    const sim::ImageJob job = JpegJob(sim::JpegSampling::Yuv420, 256, 128);
    feeder.SetImageJob(job);
    feeder.SetExifVariant(c.variant);
    feeder.LoadTestSheets(1);

    Bytes stream;
    for (const auto& r : ReadPage(1 << 16)) stream.insert(stream.end(), r.data.begin(), r.data.end());
    const j82test::DecodeResult decoded = j82test::DecodeWithLibjpeg(stream);
    ASSERT_TRUE(decoded.ok) << decoded.error;
    EXPECT_EQ(decoded.warnings, 0);
    EXPECT_LT(MeanError(decoded, sim::SheetSide::Front), 4.0);
    ASSERT_EQ(decoded.app1.size(), 1u);
    const Bytes& exif = decoded.app1[0];
    const j82test::ExifStrings parsed = j82test::ReadExifStrings(exif.data(), exif.size());
    ASSERT_TRUE(parsed.ifd.ok) << parsed.ifd.error;
    EXPECT_EQ(parsed.ifd.bigEndian, c.variant.bigEndian);
    // A missing entry gives an empty optional, which equals the variant's empty make, so the same
    // line also checks the case without one. The tags are Make here and Model below.
    EXPECT_EQ(AsciiValue(exif, j82test::FindEntry(parsed.ifd, 0x010F)), c.variant.make);
    EXPECT_EQ(AsciiValue(exif, j82test::FindEntry(parsed.ifd, 0x0110)), c.variant.model);

    // The driver's patch of the first chunk keeps the stream whole.
    const std::string make = "Lumexa", model = "J82 Series Scanner";
    const std::size_t first = EngineExifFirstReadSize(make, model);
    ASSERT_GT(first, 0u);
    ASSERT_LT(first, stream.size());
    Bytes chunk(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(first));
    // The patch may need more room than the bytes it gets, so the buffer's size is passed as the
    // capacity while `first` remains the number of stream bytes.
    chunk.resize(kEngineExifFirstChunkMinimum);
    const EngineExifPatch patch = PatchEngineExif(chunk.data(), first, chunk.size(), make, model);
    ASSERT_TRUE(patch.patched);
    chunk.resize(patch.size);
    // The patched chunk can differ in length from the original, so it is cut to its new size and
    // the untouched rest of the stream is joined on from `first`.
    chunk.insert(chunk.end(), stream.begin() + static_cast<std::ptrdiff_t>(first), stream.end());
    const j82test::DecodeResult patched = j82test::DecodeWithLibjpeg(chunk);
    ASSERT_TRUE(patched.ok) << patched.error;
    EXPECT_EQ(patched.warnings, 0);
    ASSERT_EQ(patched.app1.size(), 1u);
    const j82test::ExifStrings after = j82test::ReadExifStrings(patched.app1[0].data(), patched.app1[0].size());
    // The patch replaces strings that are present; one that the engine left out stays absent.
    EXPECT_EQ(after.make, c.variant.make ? std::optional<std::string>(make) : std::nullopt);
    EXPECT_EQ(after.model, c.variant.model ? std::optional<std::string>(model) : std::nullopt);
}

sim::ExifVariant Variant(bool bigEndian, std::optional<std::string> make, std::optional<std::string> model)
{
    sim::ExifVariant v;
    v.bigEndian = bigEndian;
    v.make = std::move(make);
    v.model = std::move(model);
    return v;
}

// The strings are both shorter and longer than the driver's replacements of 6 and 18 characters,
// in both byte orders, and lie inside the entries as well as at an offset.
INSTANTIATE_TEST_SUITE_P(Variants, EngineFramedJpeg,
                         ::testing::Values(ExifCase{"BigEndian", Variant(true, "Stravo", "J82")},
                                           ExifCase{"LittleEndian", Variant(false, "Stravo", "J82")},
                                           ExifCase{"StringsInsideTheEntries", Variant(true, "AB", "X")},
                                           ExifCase{"LongStrings",
                                                    Variant(false, std::string(40, 'M'), std::string(60, 'm'))},
                                           ExifCase{"NoMake", Variant(true, std::nullopt, "J82")},
                                           ExifCase{"NoModel", Variant(false, "Stravo", std::nullopt)}),
                         [](const ::testing::TestParamInfo<ExifCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace feedertest
