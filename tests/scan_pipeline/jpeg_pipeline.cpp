/*
 * Turns a batch's chunks into JPEG images and gives the tests what to hold them against. Chunks
 * are first gathered by page and side into one stream each; those streams then go to the
 * byte-range checks, the header lookups and, once decoded, the pixel comparison. The expected
 * bytes come from the simulator's own encoder, with restart markers put between its segments. The
 * settings edits stand apart: they rewrite the XML document in place before a scan.
 */
#include "tests/scan_pipeline/jpeg_pipeline.h"

#include <cstdlib>
#include <functional>

#include "platform/base/wide_string.h"
#include "sim/feeder/side_content.h"
#include "sim/image/jpeg_side_image.h"
#include "support/xml/msxml6_store_stl.h"

namespace pipelinetest {

namespace {

// Parses the document, visits each match of the path and writes the XML back at the end. A failed
// ASSERT returns from this helper only: the document keeps its old text and the caller runs on, so
// a test has to look at its fatal failures to stop.
void ForEachNode(std::u16string& document, const char16_t* path, const std::function<void(MSXML6StoreSTL&)>& visit)
{
    MSXML6StoreSTL store;
    ASSERT_TRUE(store.ParseXML(document.c_str()));
    store.SeekRootNode();
    ASSERT_TRUE(store.SetContext(path)) << platform::Utf16ToUtf8(path);
    do {
        visit(store);
    } while (store.MoveToNextMatch());
    ASSERT_TRUE(store.GetXML(document));
}

}  // namespace

// The images point into the caller's chunks, so that vector must outlive them and must not be
// resized meanwhile.
std::vector<JpegImage> ImagesOf(const std::vector<Chunk>& chunks)
{
    std::vector<JpegImage> images;
    for (const Chunk& chunk : chunks) {
        if (!chunk.ok) continue;
        const long page = MetaNumber(chunk.metadata, u"/Result/Address/Page");
        const bool back = MetaValue(chunk.metadata, u"/Result/Address/Side") == u"Back";
        JpegImage* image = nullptr;
        // The search covers all images, not just the latest, because duplex sides may take turns:
        // front, back, front gives two images, the first with two chunks.
        for (JpegImage& known : images) {
            if (known.page == page && known.back == back) image = &known;
        }
        if (image == nullptr) {
            images.push_back(JpegImage{page, back, {}, {}});
            // Good for this round only: a later push_back may move the images, so the pointer is
            // looked up afresh for each chunk.
            image = &images.back();
        }
        image->chunks.push_back(&chunk);
        image->stream.insert(image->stream.end(), chunk.data.begin(), chunk.data.end());
    }
    return images;
}

void MarkSubSampling(std::u16string& document, const std::u16string& value)
{
    ForEachNode(document, u"//CompressionSubSamping/Enum/Value", [&](MSXML6StoreSTL& node) {
        std::u16string text;
        node.GetText(text);
        if (text == value) {
            node.SetAttribute(u"IsCurrent", u"true");
        } else {
            // Clearing the other values leaves the mark on matching ones alone; a value not in the
            // list leaves none marked.
            node.RemoveAttribute(u"IsCurrent");
        }
    });
}

void SetFrame(std::u16string& document, int widthMils, int lengthMils)
{
    const std::u16string width = platform::Utf8ToUtf16(std::to_string(widthMils));
    const std::u16string length = platform::Utf8ToUtf16(std::to_string(lengthMils));
    ForEachNode(document, u"//Frame/Width", [&](MSXML6StoreSTL& node) { node.SetText(width.c_str()); });
    ForEachNode(document, u"//Frame/Length", [&](MSXML6StoreSTL& node) { node.SetText(length.c_str()); });
}

std::optional<j82test::Segment> FindSegment(const j82test::Bytes& stream, std::uint8_t marker)
{
    const j82test::SegmentWalk walk = j82test::WalkSegments(stream.data(), stream.size());
    for (const j82test::Segment& segment : walk.segments) {
        if (segment.marker == marker) return segment;
    }
    return std::nullopt;
}

std::uint16_t FrameHeight(const j82test::Bytes& stream)
{
    const auto sof = FindSegment(stream, 0xC0);
    // A SOF0 payload starts with one precision byte, then two bytes of height and two of width,
    // hence offsets 1 and 3.
    return sof ? j82test::ReadBE16(stream.data() + sof->payload + 1) : 0;
}

std::uint16_t FrameWidth(const j82test::Bytes& stream)
{
    const auto sof = FindSegment(stream, 0xC0);
    return sof ? j82test::ReadBE16(stream.data() + sof->payload + 3) : 0;
}

// Chunks of 5000, 5000 and 1200 bytes must report offsets 0, 5000 and 10000, and image sizes 0, 0
// and 11200.
void ExpectChunksAreTheStreamsByteRanges(const JpegImage& image, long lines, long width)
{
    SCOPED_TRACE(testing::Message() << "page " << image.page << (image.back ? " back" : " front"));
    ASSERT_FALSE(image.chunks.empty());
    size_t before = 0;
    for (size_t i = 0; i < image.chunks.size(); ++i) {
        const Chunk& chunk = *image.chunks[i];
        SCOPED_TRACE(testing::Message() << "chunk " << i);
        EXPECT_EQ(MetaValue(chunk.metadata, u"/Result/Format/Compression"), u"JPG");
        EXPECT_EQ(MetaNumber(chunk.metadata, u"/Result/Address/ByteOffset"), static_cast<long>(before));
        EXPECT_EQ(MetaNumber(chunk.metadata, u"/Result/Address/LineOffset"), static_cast<long>(before));
        EXPECT_EQ(MetaNumber(chunk.metadata, u"/Result/Address/NumberOfBytes"), static_cast<long>(chunk.data.size()));
        // JPEG chunks are byte ranges: no line counts.
        EXPECT_EQ(MetaNumber(chunk.metadata, u"/Result/Address/NumberOfLines"), -1);
        EXPECT_EQ(MetaNumber(chunk.metadata, u"/Result/Format/BytesPerLine"), -1);
        const bool last = i + 1 == image.chunks.size();
        // The size and length are known at the image's end only.
        EXPECT_EQ(MetaNumber(chunk.metadata, u"/Result/ImageSize"), last ? static_cast<long>(image.stream.size()) : 0);
        EXPECT_EQ(MetaNumber(chunk.metadata, u"/Result/ImageDimensions/Length"), last ? lines : 0);
        if (last) {
            EXPECT_EQ(MetaNumber(chunk.metadata, u"/Result/ImageDimensions/Width"), width);
        } else {
            // The last chunk's boundary is left unchecked here.
            EXPECT_EQ(chunk.boundary, 1u);
        }
        before += chunk.data.size();
    }
}

double MeanErrorToTestPage(const j82test::DecodeResult& decoded, sim::SheetSide side)
{
    // The tag's pixels and the blocks its edges blur.
    const int tagPixels = 16;
    double sum = 0;
    size_t n = 0;
    for (int y = 0; y < decoded.height; ++y) {
        for (int x = tagPixels; x < decoded.width; ++x) {
            for (int c = 0; c < decoded.components; ++c) {
                // Samples are interleaved without row padding: at width 400 with 3 components, y
                // 1, x 16, c 2 is (400 + 16) * 3 + 2 = 1250.
                const size_t at = (static_cast<size_t>(y) * decoded.width + x) * decoded.components + c;
                sum += std::abs(int(decoded.pixels[at]) - int(sim::TestPagePixel(side, x, y, c)));
                ++n;
            }
        }
    }
    // With no pixels right of the tag, the huge value fails a caller's upper limit where 0 would
    // pass as a perfect match.
    return n == 0 ? 1e9 : sum / static_cast<double>(n);
}

std::optional<SimulatedSide> SimulatorEncoding(const sim::ImageJob& job, std::uint16_t sheet, sim::SheetSide side,
                                               bool restartSegments, bool wholeStream, const sim::ExifVariant& exif)
{
    const auto image =
        sim::JpegSideImage(*sim::TestPage(sheet, side), job, job.linesPerSide, restartSegments,
                           wholeStream ? sim::JpegFraming::WholeStream : sim::JpegFraming::ScanData, exif);
    if (!image) return std::nullopt;
    SimulatedSide result;
    result.bytes = image->bytes;
    // Ends are offsets from the start of the bytes, so a segment begins where the one before it
    // ended.
    for (const sim::ImageSegment& segment : image->segments) result.segmentEnds.push_back(segment.end);
    return result;
}

j82test::Bytes WithRestartMarkers(const SimulatedSide& side)
{
    j82test::Bytes out;
    size_t at = 0;
    for (size_t i = 0; i < side.segmentEnds.size(); ++i) {
        out.insert(out.end(), side.bytes.begin() + static_cast<std::ptrdiff_t>(at),
                   side.bytes.begin() + static_cast<std::ptrdiff_t>(side.segmentEnds[i]));
        at = side.segmentEnds[i];
        // The count wraps after eight: segment 7 is followed by D7, segment 8 by D0 again. The
        // last segment gets no marker, since the image's end follows it.
        if (i + 1 < side.segmentEnds.size()) out.insert(out.end(), {0xFF, static_cast<std::uint8_t>(0xD0 + i % 8)});
    }
    return out;
}

}  // namespace pipelinetest
