#pragma once

// What the JPEG pipeline tests share: the images of a batch put together
// from its chunks, the settings edits that choose the JPEG layout, the
// header's segments, and the simulator's own encoding of a page's side to
// compare the driver's images with.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sim/feeder/line_tag.h"
#include "sim/image/image_job.h"
#include "tests/common/jpeg/jpeg_segments.h"
#include "tests/common/jpeg/libjpeg_codec.h"
#include "tests/scan_pipeline/pipeline_fixture.h"

namespace pipelinetest {

// The make and model the driver takes from the simulated J82's friendly
// name ("Stravo J82 Scanner").
inline const std::string kDriverMake = "Stravo";
inline const std::string kDriverModel = "Stravo J82 Scanner";

// One side's image of one page: its chunks in the order they came.
struct JpegImage {
    long page = 0;
    bool back = false;
    std::vector<const Chunk*> chunks;
    j82test::Bytes stream;
};

// The images of a batch by the page and side their metadata names, in the
// order each image began.
std::vector<JpegImage> ImagesOf(const std::vector<Chunk>& chunks);

// Settings edits (for PipelineTest::Open): the colour sampling value
// ("1" 4:4:4, "2" 4:2:2) and a smaller frame (1/1000 inch) on every stream.
void MarkSubSampling(std::u16string& document, const std::u16string& value);
void SetFrame(std::u16string& document, int widthMils, int lengthMils);

// The first segment with the marker in a stream's header.
std::optional<j82test::Segment> FindSegment(const j82test::Bytes& stream, std::uint8_t marker);
// The SOF0 height and width of a header; 0 when it has no SOF0.
std::uint16_t FrameHeight(const j82test::Bytes& stream);
std::uint16_t FrameWidth(const j82test::Bytes& stream);

// Every chunk of the image is the byte range its metadata says
// (ByteOffset = LineOffset = the bytes before it, NumberOfBytes = its size),
// and the last one gives the image's size, lines and width.
void ExpectChunksAreTheStreamsByteRanges(const JpegImage& image, long lines, long width);

// The mean difference between decoded pixels and the test page of the side,
// away from the line tags.
double MeanErrorToTestPage(const j82test::DecodeResult& decoded, sim::SheetSide side);

// The simulator's image of the test page's side of a sheet, as the engine
// makes it for the job: scan data (framing left to the driver) or the whole
// stream; with restart segments their end offsets.
struct SimulatedSide {
    j82test::Bytes bytes;
    std::vector<std::size_t> segmentEnds;
};
std::optional<SimulatedSide> SimulatorEncoding(const sim::ImageJob& job, std::uint16_t sheet, sim::SheetSide side,
                                               bool restartSegments, bool wholeStream,
                                               const sim::ExifVariant& exif = {});

// The simulator's bytes of a side with the restart markers the driver
// inserts at its restart boundaries (FF D0 ... FF D7 in turn).
j82test::Bytes WithRestartMarkers(const SimulatedSide& side);

}  // namespace pipelinetest
