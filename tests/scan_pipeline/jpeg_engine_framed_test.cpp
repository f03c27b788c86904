// Engine-framed JPEG batches through Control and Read: the engine sends a
// whole stream with its own Exif segment; the driver rewrites make and model
// in the image's first chunk and hands the rest on as it came. The first
// chunk needs a buffer of 1536 bytes: a smaller one at the batch's start
// gets 77 without data and leaves the prepared page for the next call.
#include <algorithm>

#include "driver/api/lld_result_codes.h"
#include "driver/jpeg/engine_exif_patch.h"
#include "sim/commands/opcodes.h"
#include "sim/engine/image_engine.h"
#include "tests/common/jpeg/tiff_reader.h"
#include "tests/scan_pipeline/jpeg_pipeline.h"

namespace pipelinetest {
namespace {

using j82scan::ScanOptions;

sim::ModelProfile EngineFramingProfile(const std::string& friendlyName)
{
    sim::ModelProfile profile = sim::J82Profile();
    profile.engineFramedJpeg = true;
    profile.friendlyName = friendlyName;
    return profile;
}

ScanOptions ColourJpeg()
{
    ScanOptions options;
    options.source = ScanOptions::Source::Simplex;
    options.mode = ScanOptions::Mode::Color;
    options.resolution = 200;
    options.jpeg = true;
    return options;
}

void SmallFrame(std::u16string& document) { SetFrame(document, 2000, 1500); }

sim::ExifVariant Variant(bool bigEndian, std::optional<std::string> make, std::optional<std::string> model)
{
    sim::ExifVariant variant;
    variant.bigEndian = bigEndian;
    variant.make = std::move(make);
    variant.model = std::move(model);
    return variant;
}

struct ExifCase {
    const char* name;
    std::string friendlyName;
    sim::ExifVariant engineExif;
    // What the driver writes: from the friendly name.
    std::string make;
    std::string model;
};

void PrintTo(const ExifCase& c, std::ostream* os) { *os << c.name; }

const ExifCase kExifCases[] = {
    {"BigEndian", "Stravo J82 Scanner", Variant(true, "Stravo", "J82"), "Stravo", "Stravo J82 Scanner"},
    {"LittleEndian", "Stravo J82 Scanner", Variant(false, "Stravo", "J82"), "Stravo", "Stravo J82 Scanner"},
    // Strings of at most four bytes sit inside their entries.
    {"StringsInsideTheEntries", "Stravo J82 Scanner", Variant(true, "AB", "X"), "Stravo", "Stravo J82 Scanner"},
    // Room enough: the driver's strings overwrite the engine's in place.
    {"LongEngineStrings", "Stravo J82 Scanner", Variant(false, std::string(40, 'M'), std::string(60, 'm')), "Stravo",
     "Stravo J82 Scanner"},
    {"NoMake", "Stravo J82 Scanner", Variant(true, std::nullopt, "J82"), "Stravo", "Stravo J82 Scanner"},
    {"NoModel", "Stravo J82 Scanner", Variant(false, "Stravo", std::nullopt), "Stravo", "Stravo J82 Scanner"},
    // Another friendly name: the other make, the model cut before " #".
    {"OtherMakeAndNumberedName", "J82 Document Scanner #2", Variant(true, "Stravo", "J82"), "Lumexa",
     "J82 Document Scanner"},
};

class EngineFramedBatch : public PipelineTest, public testing::WithParamInterface<ExifCase> {
protected:
    EngineFramedBatch() : PipelineTest(EngineFramingProfile(GetParam().friendlyName)) {}
};

TEST_P(EngineFramedBatch, FirstChunkCarriesThePatchedExifAndTheRestIsTheEnginesStream)
{
    const ExifCase& c = GetParam();
    Open(ColourJpeg(), SmallFrame);
    Feeder().Empty();
    Feeder().SetExifVariant(c.engineExif);
    const std::uint16_t sheet = Feeder().LoadTestSheets(1);
    Lock();
    const std::vector<Chunk> chunks = ReadBatch(4096);
    ASSERT_TRUE(chunks.back().ok) << chunks.back().result;
    EXPECT_EQ(chunks.back().boundary, 6u);

    const std::optional<sim::ImageJob> job = sim::ImageJobOfEngine(device.Engine().State());
    ASSERT_TRUE(job.has_value());
    const auto engine = SimulatorEncoding(*job, sheet, sim::SheetSide::Front, false, true, c.engineExif);
    ASSERT_TRUE(engine.has_value());
    const j82test::Bytes& sent = engine->bytes;

    const std::vector<JpegImage> images = ImagesOf(chunks);
    ASSERT_EQ(images.size(), 1u);
    const JpegImage& image = images[0];
    ExpectChunksAreTheStreamsByteRanges(image, static_cast<long>(job->linesPerSide),
                                        static_cast<long>(job->format.pixels));

    // The first chunk is the engine's first bytes with the Exif patched
    // (no header of the driver's, no call without data).
    const size_t firstRead = EngineExifFirstReadSize(c.make, c.model);
    const Chunk& first = *image.chunks.front();
    ASSERT_GE(first.data.size(), firstRead);
    EXPECT_LE(first.data.size(), kEngineExifFirstChunkMinimum);
    EXPECT_EQ(first.boundary, 1u);
    ASSERT_GE(first.data.size(), 2u);
    EXPECT_TRUE(first.data[0] == 0xFF && first.data[1] == 0xD8);
    // Behind it, the engine's stream exactly as sent, with the engine's own
    // EOI and none added.
    const size_t growth = first.data.size() - firstRead;
    ASSERT_EQ(image.stream.size(), sent.size() + growth);
    EXPECT_TRUE(std::equal(image.stream.begin() + static_cast<std::ptrdiff_t>(first.data.size()), image.stream.end(),
                           sent.begin() + static_cast<std::ptrdiff_t>(firstRead)))
        << "the chunks after the first are not the engine's stream";

    // The patch changes the Exif strings only: the same pixels as the
    // engine's own stream.
    const j82test::DecodeResult expected = j82test::DecodeWithLibjpeg(sent);
    const j82test::DecodeResult decoded = j82test::DecodeWithLibjpeg(image.stream);
    ASSERT_TRUE(expected.ok) << expected.error;
    ASSERT_TRUE(decoded.ok) << decoded.error;
    EXPECT_EQ(decoded.warnings, 0);
    EXPECT_EQ(decoded.width, static_cast<int>(job->format.pixels));
    EXPECT_EQ(decoded.height, static_cast<int>(job->linesPerSide));
    EXPECT_TRUE(decoded.pixels == expected.pixels);
    EXPECT_LT(MeanErrorToTestPage(decoded, sim::SheetSide::Front), 4.0);

    // The Exif segment parses back with the driver's make and model where
    // the engine had the entries, in the engine's byte order.
    ASSERT_EQ(decoded.app1.size(), 1u);
    const j82test::Bytes& exif = decoded.app1[0];
    const j82test::ExifStrings parsed = j82test::ReadExifStrings(exif.data(), exif.size());
    ASSERT_TRUE(parsed.ifd.ok) << parsed.ifd.error;
    EXPECT_EQ(parsed.ifd.bigEndian, c.engineExif.bigEndian);
    EXPECT_EQ(parsed.make, c.engineExif.make ? std::optional<std::string>(c.make) : std::nullopt);
    EXPECT_EQ(parsed.model, c.engineExif.model ? std::optional<std::string>(c.model) : std::nullopt);
    EXPECT_EQ(j82test::FindEntry(parsed.ifd, 0x010F).has_value(), c.engineExif.make.has_value());
    EXPECT_EQ(j82test::FindEntry(parsed.ifd, 0x0110).has_value(), c.engineExif.model.has_value());
    // The Orientation entry the engine wrote is still there.
    EXPECT_TRUE(j82test::FindEntry(parsed.ifd, 0x0112).has_value());
}

INSTANTIATE_TEST_SUITE_P(ExifVariants, EngineFramedBatch, testing::ValuesIn(kExifCases),
                         [](const testing::TestParamInfo<ExifCase>& info) { return std::string(info.param.name); });

class EngineFramedFirstChunk : public PipelineTest {
protected:
    EngineFramedFirstChunk() : PipelineTest(EngineFramingProfile("Stravo J82 Scanner")) {}

    size_t CommandsWithOpcode(std::uint8_t opcode) const
    {
        const std::vector<std::uint8_t> opcodes = CommandOpcodes();
        return static_cast<size_t>(std::count(opcodes.begin(), opcodes.end(), opcode));
    }
};

TEST_F(EngineFramedFirstChunk, ABufferBelow1536BytesGets77AndTheNextCallGoesOnWithThePreparedPage)
{
    Open(ColourJpeg(), SmallFrame);
    Feeder().Empty();
    Feeder().LoadTestSheets(1);
    Lock();
    ClearLog();

    for (const size_t small : {size_t{1000}, kEngineExifFirstChunkMinimum - 1}) {
        SCOPED_TRACE(small);
        const Chunk refused = Read(small);
        EXPECT_FALSE(refused.ok);
        EXPECT_EQ(refused.result, LLD_RESULT_NO_DATA);
        // The boundary stays where it was; the sheet has not been fed.
        EXPECT_EQ(refused.boundary, 6u);
        EXPECT_FALSE(Feeder().PageInProgress());
        EXPECT_EQ(Feeder().SheetsLeft(), 1u);
    }
    // The page was prepared once: one window, one reservation of the scan
    // unit, and no image read yet.
    EXPECT_EQ(CommandsWithOpcode(sim::kOpSetWindowNew), 1u);
    const size_t reservations = CommandsWithOpcode(sim::kOpReserveUnitNew);
    // The preparation's own reads (transfer mode, calibration format,
    // background).
    const size_t readsBefore = CommandsWithOpcode(sim::kOpReadNew);

    // 2000 bytes: the patched first chunk, with no second preparation.
    const Chunk first = Read(2000);
    ASSERT_TRUE(first.ok) << first.result;
    EXPECT_EQ(first.boundary, 1u);
    EXPECT_EQ(CommandsWithOpcode(sim::kOpSetWindowNew), 1u);
    EXPECT_EQ(CommandsWithOpcode(sim::kOpReserveUnitNew), reservations);
    EXPECT_EQ(CommandsWithOpcode(sim::kOpReadNew), readsBefore + 1) << "one image read for the first chunk";
    const j82test::Bytes head(first.data.begin(), first.data.end());
    ASSERT_GE(head.size(), 2u);
    EXPECT_TRUE(head[0] == 0xFF && head[1] == 0xD8);

    std::vector<Chunk> rest = ReadBatch(2000);
    ASSERT_TRUE(rest.back().ok) << rest.back().result;
    EXPECT_EQ(rest.back().boundary, 6u);
    EXPECT_EQ(CommandsWithOpcode(sim::kOpSetWindowNew), 1u);
    EXPECT_EQ(Feeder().PagesDone(), 1u);

    j82test::Bytes stream = head;
    for (const Chunk& chunk : rest) stream.insert(stream.end(), chunk.data.begin(), chunk.data.end());
    const j82test::DecodeResult decoded = j82test::DecodeWithLibjpeg(stream);
    ASSERT_TRUE(decoded.ok) << decoded.error;
    EXPECT_EQ(decoded.warnings, 0);
    ASSERT_EQ(decoded.app1.size(), 1u);
    const j82test::ExifStrings parsed = j82test::ReadExifStrings(decoded.app1[0].data(), decoded.app1[0].size());
    EXPECT_EQ(parsed.make, kDriverMake);
    EXPECT_EQ(parsed.model, kDriverModel);
}

}  // namespace
}  // namespace pipelinetest

namespace pipelinetest {
namespace {

TEST_F(EngineFramedFirstChunk, EverySideOfADuplexBatchGetsItsOwnPatchAndByteRangesInEveryTransferMode)
{
    // 0: sides alternate read by read; 5: the front whole, then the back;
    // 6: sides alternate at restart boundaries, where the driver puts the
    // restart markers back into the engine's stream.
    for (const std::uint8_t mode : {std::uint8_t{0}, std::uint8_t{5}, std::uint8_t{6}}) {
        SCOPED_TRACE(testing::Message() << "transfer mode " << int(mode));
        ScanOptions options = ColourJpeg();
        options.source = ScanOptions::Source::Duplex;
        Open(options, SmallFrame);
        device.Engine().UpdateScanSetup([&](sim::ScanSetupState& setup) { setup.duplexTransferMode = mode; });
        Feeder().Empty();
        const std::uint16_t firstSheet = Feeder().LoadTestSheets(2);
        Lock();
        const std::vector<Chunk> chunks = ReadBatch(4096);
        ASSERT_TRUE(chunks.back().ok) << chunks.back().result;
        EXPECT_EQ(chunks.back().boundary, 6u);
        const std::optional<sim::ImageJob> job = sim::ImageJobOfEngine(device.Engine().State());
        ASSERT_TRUE(job.has_value());
        ASSERT_EQ(job->transferMode, mode);

        const std::vector<JpegImage> images = ImagesOf(chunks);
        ASSERT_EQ(images.size(), 4u);
        for (const JpegImage& image : images) {
            SCOPED_TRACE(testing::Message() << "page " << image.page << (image.back ? " back" : " front"));
            const sim::SheetSide side = image.back ? sim::SheetSide::Back : sim::SheetSide::Front;
            ExpectChunksAreTheStreamsByteRanges(image, static_cast<long>(job->linesPerSide),
                                                static_cast<long>(job->format.pixels));
            const auto engine = SimulatorEncoding(*job, static_cast<std::uint16_t>(firstSheet + image.page - 1), side,
                                                  mode == 6, true, sim::ExifVariant{});
            ASSERT_TRUE(engine.has_value());
            const j82test::DecodeResult expected = j82test::DecodeWithLibjpeg(WithRestartMarkers(*engine));
            const j82test::DecodeResult decoded = j82test::DecodeWithLibjpeg(image.stream);
            ASSERT_TRUE(expected.ok) << expected.error;
            EXPECT_EQ(expected.warnings, 0);
            ASSERT_TRUE(decoded.ok) << decoded.error;
            EXPECT_EQ(decoded.warnings, 0);
            EXPECT_TRUE(decoded.pixels == expected.pixels);
            ASSERT_EQ(decoded.app1.size(), 1u);
            const j82test::ExifStrings parsed =
                j82test::ReadExifStrings(decoded.app1[0].data(), decoded.app1[0].size());
            EXPECT_EQ(parsed.make, kDriverMake);
            EXPECT_EQ(parsed.model, kDriverModel);
        }
        TearDown();
        handle = nullptr;
        SetUp();
    }
}

}  // namespace
}  // namespace pipelinetest
