// JPEG batches through Control and Read: the header-only first call of a
// driver-framed image, and every image decoding with libjpeg.
#include "tests/common/jpeg/libjpeg_codec.h"
#include "tests/scan_pipeline/pipeline_fixture.h"

namespace pipelinetest {
namespace {
using j82test::Bytes;
using j82test::DecodeResult;
using j82test::DecodeWithLibjpeg;

class JpegBatch : public PipelineTest {};

TEST_F(JpegBatch, EachSimplexImageIsAStreamThatDecodesWithoutWarnings)
{
    const j82scan::ScanOptions::Mode modes[] = {j82scan::ScanOptions::Mode::Color, j82scan::ScanOptions::Mode::Gray};
    for (const auto mode : modes) {
        SCOPED_TRACE(static_cast<int>(mode));
        j82scan::ScanOptions options;
        options.source = j82scan::ScanOptions::Source::Simplex;
        options.mode = mode;
        options.resolution = 200;
        options.jpeg = true;
        Open(options);
        Feeder().Empty();
        Feeder().Load(sim::Sheet{});
        Lock();
        const std::vector<Chunk> chunks = ReadBatch(0x10000);
        ASSERT_TRUE(chunks.back().ok) << chunks.back().result;
        ASSERT_GE(chunks.size(), 2u);
        // The first call carries the header alone: no data lines yet.
        EXPECT_EQ(chunks[0].boundary, 1u);
        EXPECT_EQ(MetaNumber(chunks[0].metadata, u"/Result/Address/ByteOffset"), 0);
        Bytes stream;
        for (const Chunk& chunk : chunks) stream.insert(stream.end(), chunk.data.begin(), chunk.data.end());
        const DecodeResult decoded = DecodeWithLibjpeg(stream);
        ASSERT_TRUE(decoded.ok) << decoded.error;
        EXPECT_EQ(decoded.warnings, 0);
        EXPECT_EQ(decoded.components, mode == j82scan::ScanOptions::Mode::Color ? 3 : 1);
        EXPECT_EQ(static_cast<long>(decoded.height), MetaNumber(chunks.back().metadata, u"/Result/EstimateLength"));
        // The scanner scans 200 dpi at 300 across: the image is 300 dpi
        // wide and 200 dpi long, as its metadata says.
        EXPECT_EQ(MetaNumber(chunks.back().metadata, u"/Result/Resolutions/X"), 300);
        EXPECT_EQ(MetaNumber(chunks.back().metadata, u"/Result/Resolutions/Y"), 200);
        EXPECT_EQ(static_cast<long>(decoded.width),
                  MetaNumber(chunks.back().metadata, u"/Result/ImageDimensions/Width"));
        EXPECT_EQ(decoded.width, 8500 * 300 / 1000);
        TearDown();
        handle = nullptr;
        SetUp();
    }
}

}  // namespace
}  // namespace pipelinetest
