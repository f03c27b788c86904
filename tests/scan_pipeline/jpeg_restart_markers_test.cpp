// Driver-framed JPEG in duplex transfer mode 6: the engine reports restart
// boundaries and the driver inserts the restart markers (FF D0 ... FF D7 in
// turn, per side), keeps the header's restart interval at 65535, and ends
// each side with EOI. No marker is ever written past the caller's buffer,
// also when the engine's data fills the buffer up to the marker's two bytes.
#include "driver/jpeg/jfif_header.h"
#include "driver/jpeg/jfif_layout.h"
#include "driver/scanner_lld.h"
#include "sim/engine/image_engine.h"
#include "sim/image/jpeg_side_image.h"
#include "tests/scan_pipeline/jpeg_pipeline.h"

namespace pipelinetest {
namespace {

using j82scan::ScanOptions;
using j82test::Bytes;

constexpr std::uint8_t kRestartTransferMode = 6;

struct RestartCase {
    const char* name;
    ScanOptions::Mode mode;
    ScanOptions::Source source;
    BYTE windowSampling;  // 0: the settings' default (4:2:2 for colour)
    BYTE sampling;
};

void PrintTo(const RestartCase& c, std::ostream* os) { *os << c.name; }

const RestartCase kRestartCases[] = {
    {"GrayDuplex", ScanOptions::Mode::Gray, ScanOptions::Source::Duplex, 0, kJpegSamplingGray},
    {"Colour422Duplex", ScanOptions::Mode::Color, ScanOptions::Source::Duplex, 0, kJpegSampling422},
    {"Colour420Simplex", ScanOptions::Mode::Color, ScanOptions::Source::Simplex, kJpegSampling420, kJpegSampling420},
};

// The restart interval of the engine's segments in MCUs (the header says
// 65535: standard decoders need the real one).
std::uint16_t EngineRestartInterval(const sim::ImageJob& job)
{
    const bool colour = job.format.kind == sim::LineKind::Color;
    const std::uint32_t mcuLines = colour ? sim::McuRowLines(job.sampling) : 8;
    const std::uint32_t mcuWidth = colour && job.sampling != sim::JpegSampling::Yuv444 ? 16 : 8;
    const std::uint32_t rows = std::max<std::uint32_t>(1, (job.segmentLines + mcuLines - 1) / mcuLines);
    return static_cast<std::uint16_t>(rows * ((job.format.pixels + mcuWidth - 1) / mcuWidth));
}

class RestartMarkerBatch : public PipelineTest {
protected:
    void OpenRestartJpeg(const RestartCase& c)
    {
        ScanOptions options;
        options.source = c.source;
        options.mode = c.mode;
        options.resolution = 200;
        options.jpeg = true;
        Open(options, [](std::u16string& document) { SetFrame(document, 2000, 1500); });
        if (c.windowSampling != 0) {
            WithDriver([&](CScannerLLD& driver) {
                driver.Settings()->GetWindowDescription()->Set(WindowField::CompressArg, c.windowSampling);
            });
        }
        device.Engine().UpdateScanSetup(
            [](sim::ScanSetupState& setup) { setup.duplexTransferMode = kRestartTransferMode; });
        Feeder().Empty();
    }

    // Every side's image of the batch is the driver's header with restart
    // markers on, the engine's data of the sheet's side with the restart
    // markers, and EOI; the images decode to the page once the header gives
    // the engine's interval.
    void ExpectRestartImages(const std::vector<Chunk>& chunks, const RestartCase& c, std::uint16_t firstSheet,
                             bool decode = true)
    {
        ASSERT_FALSE(chunks.empty());
        ASSERT_TRUE(chunks.back().ok) << chunks.back().result;
        EXPECT_EQ(chunks.back().boundary, 6u);
        const std::optional<sim::ImageJob> job = sim::ImageJobOfEngine(device.Engine().State());
        ASSERT_TRUE(job.has_value());
        ASSERT_EQ(job->transferMode, kRestartTransferMode);
        const bool colour = c.mode == ScanOptions::Mode::Color;
        int headerSize = 0;
        ASSERT_TRUE(AVGetJFIFHeaderSize(c.sampling, colour ? 24 : 8, &headerSize, true, kDriverMake, kDriverModel));

        const std::vector<JpegImage> images = ImagesOf(chunks);
        ASSERT_FALSE(images.empty());
        for (const JpegImage& image : images) {
            SCOPED_TRACE(testing::Message() << "page " << image.page << (image.back ? " back" : " front"));
            const sim::SheetSide side = image.back ? sim::SheetSide::Back : sim::SheetSide::Front;
            const Chunk& header = *image.chunks.front();
            ASSERT_EQ(header.data.size(), static_cast<size_t>(headerSize));
            const auto dri = FindSegment(header.data, 0xDD);
            ASSERT_TRUE(dri.has_value());
            EXPECT_EQ(j82test::ReadBE16(header.data.data() + dri->payload), 0xFFFF);
            EXPECT_EQ(FrameHeight(header.data), job->linesPerSide);
            ExpectChunksAreTheStreamsByteRanges(image, static_cast<long>(job->linesPerSide),
                                                static_cast<long>(job->format.pixels));

            // Page numbers go on across batches; the batch's first page is its first sheet.
            const auto sheet = static_cast<std::uint16_t>(firstSheet + image.page - images.front().page);
            const auto encoded = SimulatorEncoding(*job, sheet, side, true, false);
            ASSERT_TRUE(encoded.has_value());
            ASSERT_GT(encoded->segmentEnds.size(), 2u) << "the page has several restart segments";
            EXPECT_TRUE(j82test::EntropyCodedData(image.stream) == WithRestartMarkers(*encoded))
                << "the data between header and EOI is not the engine's with the restart markers in turn";
            if (!decode) continue;

            Bytes stream = image.stream;
            const std::uint16_t interval = EngineRestartInterval(*job);
            stream[dri->payload] = static_cast<std::uint8_t>(interval >> 8);
            stream[dri->payload + 1] = static_cast<std::uint8_t>(interval);
            const j82test::DecodeResult decoded = j82test::DecodeWithLibjpeg(stream);
            ASSERT_TRUE(decoded.ok) << decoded.error;
            EXPECT_EQ(decoded.warnings, 0);
            EXPECT_EQ(decoded.width, static_cast<int>(job->format.pixels));
            EXPECT_EQ(decoded.height, static_cast<int>(job->linesPerSide));
            EXPECT_LT(MeanErrorToTestPage(decoded, side), 4.0);
        }
    }
};

class RestartMarkerLayouts : public RestartMarkerBatch, public testing::WithParamInterface<RestartCase> {};

TEST_P(RestartMarkerLayouts, SidesCarryTheEnginesSegmentsWithMarkersInTurnAndEOI)
{
    const RestartCase& c = GetParam();
    OpenRestartJpeg(c);
    const std::uint16_t firstSheet = Feeder().LoadTestSheets(2);
    Lock();
    const std::vector<Chunk> chunks = ReadBatch(5000);
    ExpectRestartImages(chunks, c, firstSheet);
    EXPECT_EQ(ImagesOf(chunks).size(), c.source == ScanOptions::Source::Duplex ? 4u : 2u);
    if (c.source == ScanOptions::Source::Duplex) {
        // The sides take turns at the restart boundaries: a chunk that ends
        // with a restart marker is followed by the other side's.
        for (size_t i = 0; i + 1 < chunks.size(); ++i) {
            const Bytes& data = chunks[i].data;
            if (data.size() < 2 || data[data.size() - 2] != 0xFF || (data.back() & 0xF8) != 0xD0) continue;
            if (MetaNumber(chunks[i].metadata, u"/Result/Address/NumberOfBytes") == 0) continue;
            EXPECT_NE(MetaValue(chunks[i].metadata, u"/Result/Address/Side"),
                      MetaValue(chunks[i + 1].metadata, u"/Result/Address/Side"))
                << "chunk " << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, RestartMarkerLayouts, testing::ValuesIn(kRestartCases),
                         [](const testing::TestParamInfo<RestartCase>& info) { return std::string(info.param.name); });

// A sheet whose side has a segment of a whole number of the engine's 64-byte
// read units: read with a buffer of that size plus the marker's two bytes,
// the segment comes in one read that leaves exactly the marker's room.
struct ExactFit {
    std::uint16_t sheet = 0;
    size_t segmentBytes = 0;
};

std::optional<ExactFit> FindExactFit(const sim::ImageJob& job, bool lastSegment, size_t atLeast)
{
    for (std::uint16_t sheet = 100; sheet < 4000; ++sheet) {
        for (const sim::SheetSide side : {sim::SheetSide::Front, sim::SheetSide::Back}) {
            const auto encoded = SimulatorEncoding(job, sheet, side, true, false);
            if (!encoded) return std::nullopt;
            const std::vector<size_t>& ends = encoded->segmentEnds;
            for (size_t i = lastSegment ? ends.size() - 1 : 0; i < (lastSegment ? ends.size() : ends.size() - 1); ++i) {
                const size_t bytes = ends[i] - (i == 0 ? 0 : ends[i - 1]);
                if (bytes % 64 == 0 && bytes >= atLeast) return ExactFit{sheet, bytes};
            }
        }
    }
    return std::nullopt;
}

TEST_F(RestartMarkerBatch, MarkersNeverPassTheBufferWhenTheEnginesDataFillsIt)
{
    const RestartCase& c = kRestartCases[0];
    OpenRestartJpeg(c);
    // A first batch sends the window: the engine's job tells the segments.
    Feeder().LoadTestSheets(1);
    Lock();
    ASSERT_TRUE(ReadBatch(0x10000).back().ok);
    const std::optional<sim::ImageJob> job = sim::ImageJobOfEngine(device.Engine().State());
    ASSERT_TRUE(job.has_value());
    int headerSize = 0;
    ASSERT_TRUE(AVGetJFIFHeaderSize(c.sampling, 8, &headerSize, true, kDriverMake, kDriverModel));

    struct Boundary {
        const char* name;
        bool lastSegment;  // the marker is EOI, else a restart marker
    };
    for (const Boundary boundary : {Boundary{"restart marker", false}, Boundary{"end of image", true}}) {
        SCOPED_TRACE(boundary.name);
        const std::optional<ExactFit> fit = FindExactFit(*job, boundary.lastSegment, static_cast<size_t>(headerSize));
        ASSERT_TRUE(fit.has_value()) << "no sheet with a segment of whole read units";
        const BYTE marker = boundary.lastSegment ? 0xD9 : 0xD0;
        // Around the size that the segment and its marker fill exactly.
        for (size_t capacity = fit->segmentBytes; capacity <= fit->segmentBytes + 3; ++capacity) {
            SCOPED_TRACE(testing::Message()
                         << "buffer of " << capacity << " bytes for a segment of " << fit->segmentBytes);
            sim::Sheet sheet;
            sheet.number = fit->sheet;
            Feeder().Load(sheet);
            const std::vector<Chunk> chunks = ReadBatch(capacity);
            ExpectRestartImages(chunks, c, fit->sheet, false);
            if (capacity == fit->segmentBytes + 2) {
                const bool filled = std::any_of(chunks.begin(), chunks.end(), [&](const Chunk& chunk) {
                    const Bytes& d = chunk.data;
                    return d.size() == capacity && d[d.size() - 2] == 0xFF && (d.back() & 0xF8) == (marker & 0xF8);
                });
                EXPECT_TRUE(filled) << "no chunk filled the buffer up to its marker";
            }
        }
    }
}

}  // namespace
}  // namespace pipelinetest
