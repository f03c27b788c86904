// Driver-framed JPEG batches through Control and Read: in every sampling,
// simplex and duplex, each side's image is the driver's header (of the size
// the header writer announces, with that side's height) followed by exactly
// the scan data the engine encoded and the driver's EOI, and decodes with
// libjpeg without warnings to the page's pixels; every chunk's metadata is
// its byte range of the stream.
#include "driver/jpeg/jfif_header.h"
#include "driver/jpeg/jfif_layout.h"
#include "driver/scanner_lld.h"
#include "sim/engine/image_engine.h"
#include "tests/common/jpeg/tiff_reader.h"
#include "tests/scan_pipeline/jpeg_pipeline.h"

namespace pipelinetest {
namespace {

using j82scan::ScanOptions;

struct SamplingCase;
void PrintTo(const SamplingCase& c, std::ostream* os);

struct SamplingCase {
    const char* name;
    ScanOptions::Mode mode;
    // The CompressionSubSamping value chosen in the settings (colour), or
    // null for the default.
    const char16_t* subSampling;
    // 4:2:0 is no choice of the settings: the window is set to it directly.
    BYTE windowSampling;
    BYTE sampling;  // what the window sent to the engine names
    int lumaH;
    int lumaV;
};

void PrintTo(const SamplingCase& c, std::ostream* os) { *os << c.name; }

const SamplingCase kSamplings[] = {
    {"Colour420", ScanOptions::Mode::Color, nullptr, kJpegSampling420, kJpegSampling420, 2, 2},
    {"Colour422", ScanOptions::Mode::Color, u"2", 0, kJpegSampling422, 2, 1},
    {"Colour444", ScanOptions::Mode::Color, u"1", 0, kJpegSampling444, 1, 1},
    {"Gray", ScanOptions::Mode::Gray, nullptr, 0, kJpegSamplingGray, 1, 1},
};

class DriverFramedBatch : public PipelineTest,
                          public testing::WithParamInterface<std::tuple<SamplingCase, ScanOptions::Source>> {
protected:
    // Opens a small JPEG window (a 2 x 1.5 inch frame at 200 dpi, as the
    // model's rules allow it) in the case's sampling.
    void OpenJpeg(const SamplingCase& c, ScanOptions::Source source)
    {
        ScanOptions options;
        options.source = source;
        options.mode = c.mode;
        options.resolution = 200;
        options.jpeg = true;
        Open(options, [&](std::u16string& document) {
            SetFrame(document, 2000, 1500);
            if (c.subSampling != nullptr) MarkSubSampling(document, c.subSampling);
        });
        if (c.windowSampling != 0) {
            WithDriver([&](CScannerLLD& driver) {
                driver.Settings()->GetWindowDescription()->Set(WindowField::CompressArg, c.windowSampling);
            });
        }
    }
};

TEST_P(DriverFramedBatch, EverySideIsTheHeaderTheEnginesScanDataAndEOIAndDecodesToThePage)
{
    const auto& [c, source] = GetParam();
    const bool duplex = source == ScanOptions::Source::Duplex;
    OpenJpeg(c, source);
    Feeder().Empty();
    const std::uint16_t firstSheet = Feeder().LoadTestSheets(2);
    Lock();
    // Not a multiple of the engine's 64-byte read unit.
    const std::vector<Chunk> chunks = ReadBatch(5000);
    ASSERT_TRUE(chunks.back().ok) << chunks.back().result;
    EXPECT_EQ(chunks.back().boundary, 6u);

    const auto window = device.Engine().ScanSetup().window;
    ASSERT_TRUE(window.has_value());
    EXPECT_EQ(window->compressionArgument, c.sampling);
    const std::optional<sim::ImageJob> job = sim::ImageJobOfEngine(device.Engine().State());
    ASSERT_TRUE(job.has_value());
    // The model's rules widen the frame: the engine's job says what it is.
    ASSERT_GT(job->format.pixels, 0u);
    ASSERT_GT(job->linesPerSide, 0u);

    const bool colour = c.mode == ScanOptions::Mode::Color;
    int headerSize = 0;
    ASSERT_TRUE(AVGetJFIFHeaderSize(c.sampling, colour ? 24 : 8, &headerSize, false, kDriverMake, kDriverModel));

    const std::vector<JpegImage> images = ImagesOf(chunks);
    ASSERT_EQ(images.size(), duplex ? 4u : 2u);
    for (const JpegImage& image : images) {
        SCOPED_TRACE(testing::Message() << "page " << image.page << (image.back ? " back" : " front"));
        const sim::SheetSide side = image.back ? sim::SheetSide::Back : sim::SheetSide::Front;
        // The image's first call carries its header alone.
        const Chunk& header = *image.chunks.front();
        EXPECT_EQ(header.data.size(), static_cast<size_t>(headerSize));
        EXPECT_EQ(header.boundary, 1u);
        const j82test::SegmentWalk walk = j82test::WalkSegments(header.data.data(), header.data.size());
        ASSERT_TRUE(walk.ok) << walk.error;
        EXPECT_EQ(walk.end, header.data.size());
        // The side's own lines, not both sides' count.
        EXPECT_EQ(FrameHeight(header.data), job->linesPerSide);
        EXPECT_EQ(FrameWidth(header.data), job->format.pixels);
        EXPECT_FALSE(FindSegment(header.data, 0xDD).has_value()) << "no restart interval without restart markers";
        ExpectChunksAreTheStreamsByteRanges(image, static_cast<long>(job->linesPerSide),
                                            static_cast<long>(job->format.pixels));

        // Between the header and the EOI: exactly what the engine encoded.
        const auto encoded =
            SimulatorEncoding(*job, static_cast<std::uint16_t>(firstSheet + image.page - 1), side, false, false);
        ASSERT_TRUE(encoded.has_value());
        EXPECT_TRUE(j82test::EntropyCodedData(image.stream) == encoded->bytes)
            << "the scan data between the header and the EOI is not the engine's";

        const j82test::DecodeResult decoded = j82test::DecodeWithLibjpeg(image.stream);
        ASSERT_TRUE(decoded.ok) << decoded.error;
        EXPECT_EQ(decoded.warnings, 0);
        EXPECT_EQ(decoded.width, static_cast<int>(job->format.pixels));
        EXPECT_EQ(decoded.height, static_cast<int>(job->linesPerSide));
        EXPECT_EQ(decoded.components, colour ? 3 : 1);
        EXPECT_EQ(decoded.lumaH, c.lumaH);
        EXPECT_EQ(decoded.lumaV, c.lumaV);
        EXPECT_LT(MeanErrorToTestPage(decoded, side), 4.0);
        ASSERT_EQ(decoded.app1.size(), 1u);
        const j82test::ExifStrings exif = j82test::ReadExifStrings(decoded.app1[0].data(), decoded.app1[0].size());
        EXPECT_EQ(exif.make, kDriverMake);
        EXPECT_EQ(exif.model, kDriverModel);
    }
    if (duplex) {
        // Each page gives the front, then the back image; the sides' headers
        // come first, one call each.
        EXPECT_EQ(MetaValue(chunks[0].metadata, u"/Result/Address/Side"), u"Front");
        EXPECT_EQ(MetaValue(chunks[1].metadata, u"/Result/Address/Side"), u"Back");
        EXPECT_EQ(chunks[1].data.size(), static_cast<size_t>(headerSize));
    }
}

INSTANTIATE_TEST_SUITE_P(SamplingsAndSources, DriverFramedBatch,
                         testing::Combine(testing::ValuesIn(kSamplings),
                                          testing::Values(ScanOptions::Source::Simplex, ScanOptions::Source::Duplex)),
                         [](const testing::TestParamInfo<std::tuple<SamplingCase, ScanOptions::Source>>& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) == ScanOptions::Source::Duplex ? "Duplex" : "Simplex");
                         });

}  // namespace
}  // namespace pipelinetest

namespace pipelinetest {
namespace {

class DriverFramedHeaderHeight : public PipelineTest {};

TEST_F(DriverFramedHeaderHeight, EachSidesFrameHeightIsItsOwnLineCountHeldTo65535)
{
    struct Case {
        ScanOptions::Source source;
        std::uint32_t windowLines;  // both sides of a duplex window
        std::uint16_t frameHeight;
    };
    const Case cases[] = {
        // Both sides' count cut to 16 bits would give 14464.
        {ScanOptions::Source::Duplex, 80000, 40000},  {ScanOptions::Source::Duplex, 140000, 65535},
        {ScanOptions::Source::Simplex, 65535, 65535}, {ScanOptions::Source::Simplex, 65536, 65535},
        {ScanOptions::Source::Simplex, 70000, 65535},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.windowLines << " window lines");
        const bool duplex = c.source == ScanOptions::Source::Duplex;
        ScanOptions options;
        options.source = c.source;
        options.mode = ScanOptions::Mode::Gray;
        options.resolution = 200;
        options.jpeg = true;
        Open(options);
        WithDriver(
            [&](CScannerLLD& driver) { SetLineCount(*driver.Settings()->GetWindowDescription(), c.windowLines); });
        Feeder().Empty();
        Feeder().LoadTestSheets(1);
        Lock();
        // The first call of each side's image carries its header alone: the
        // front's, then (duplex) the back's, before any image data is read.
        for (int side = 0; side < (duplex ? 2 : 1); ++side) {
            SCOPED_TRACE(side);
            const Chunk header = Read(0x10000);
            ASSERT_TRUE(header.ok) << header.result;
            EXPECT_EQ(MetaValue(header.metadata, u"/Result/Address/Side"), side == 0 ? u"Front" : u"Back");
            EXPECT_EQ(MetaNumber(header.metadata, u"/Result/Address/ByteOffset"), 0);
            EXPECT_EQ(FrameHeight(header.data), c.frameHeight);
        }
        ASSERT_EQ(device.Engine().ScanSetup().window->lines, c.windowLines);
        TearDown();
        handle = nullptr;
        SetUp();
    }
}

}  // namespace
}  // namespace pipelinetest
