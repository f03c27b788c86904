// Whole batches, raw and JPEG, simplex and duplex, read through Read: every
// chunk's boundary, size, image bytes (by their CRC) and metadata document,
// byte for byte, against the transcripts recorded from the driver that
// wrote each chunk's document from scratch. The driver may make a chunk's
// document any way it likes; clients see the same bytes.
//
// J82_RECORD_TRANSCRIPTS=1 writes the transcripts anew instead (only on a
// driver whose output is known good).
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/base/wide_string.h"
#include "tests/common/feeder/feeder_sheets.h"
#include "tests/common/transcripts/gzip_text.h"
#include "tests/scan_pipeline/jpeg_pipeline.h"
#include "tests/scan_pipeline/raw_lines.h"

namespace pipelinetest {
namespace {

using j82scan::ScanOptions;

struct TranscriptCase {
    const char* name;
    ScanOptions::Mode mode;
    ScanOptions::Source source;
    bool jpeg;
    int duplexTransferMode;  // -1: the model's own
    bool blankBack;          // the second sheet's back is blank
};

void PrintTo(const TranscriptCase& c, std::ostream* os) { *os << c.name; }

const TranscriptCase kTranscriptCases[] = {
    {"RawGraySimplex", ScanOptions::Mode::Gray, ScanOptions::Source::Simplex, false, -1, false},
    {"RawGrayDuplex", ScanOptions::Mode::Gray, ScanOptions::Source::Duplex, false, -1, false},
    {"RawColourDuplexAlternating", ScanOptions::Mode::Color, ScanOptions::Source::Duplex, false, 0, true},
    {"RawColourDuplexBlockInterleaved", ScanOptions::Mode::Color, ScanOptions::Source::Duplex, false, 3, false},
    {"RawGrayDuplexMode5", ScanOptions::Mode::Gray, ScanOptions::Source::Duplex, false, 5, false},
    {"JpegColourSimplex", ScanOptions::Mode::Color, ScanOptions::Source::Simplex, true, -1, false},
    {"JpegColourDuplex", ScanOptions::Mode::Color, ScanOptions::Source::Duplex, true, -1, true},
    {"JpegGrayDuplexRestartMarkers", ScanOptions::Mode::Gray, ScanOptions::Source::Duplex, true, 6, false},
};

std::string TranscriptPath(const char* name) { return std::string(J82_TRANSCRIPT_DIR) + "/" + name + ".txt.gz"; }

// One line a chunk with its boundary, size and CRC, then its document.
std::string Transcript(const std::vector<Chunk>& chunks)
{
    std::ostringstream out;
    for (size_t i = 0; i < chunks.size(); ++i) {
        const Chunk& c = chunks[i];
        const uLong crc = crc32(0L, c.data.data(), static_cast<uInt>(c.data.size()));
        out << "chunk " << i << " ok " << c.ok << " boundary " << c.boundary << " bytes " << c.data.size() << " crc "
            << std::hex << crc << std::dec << "\n"
            << platform::Utf16ToUtf8(c.metadata) << "\n";
    }
    return out.str();
}

// The first line where the two differ, with its number.
std::string FirstDifference(const std::string& expected, const std::string& actual)
{
    std::istringstream a(expected);
    std::istringstream b(actual);
    std::string lineA, lineB, chunkLine;
    for (size_t n = 1;; ++n) {
        const bool moreA = static_cast<bool>(std::getline(a, lineA));
        const bool moreB = static_cast<bool>(std::getline(b, lineB));
        if (!moreA && !moreB) return "no difference";
        if (moreA && lineA.rfind("chunk ", 0) == 0) chunkLine = lineA;
        if (moreA != moreB || lineA != lineB) {
            return "line " + std::to_string(n) + " (after \"" + chunkLine +
                   "\")\nexpected: " + (moreA ? lineA : "(end)") + "\nactual:   " + (moreB ? lineB : "(end)");
        }
    }
}

class BatchTranscript : public PipelineTest, public testing::WithParamInterface<TranscriptCase> {};

TEST_P(BatchTranscript, EveryChunkIsTheRecordedOneByteForByte)
{
    const TranscriptCase& c = GetParam();
    ScanOptions options;
    options.source = c.source;
    options.mode = c.mode;
    options.resolution = 200;
    options.jpeg = c.jpeg;
    Open(options, [](std::u16string& document) { SetFrame(document, 2000, 1500); });
    if (c.duplexTransferMode >= 0) {
        device.Engine().UpdateScanSetup([&](sim::ScanSetupState& setup) {
            setup.duplexTransferMode = static_cast<std::uint8_t>(c.duplexTransferMode);
        });
    }
    j82test::RefillFeeder(device.Engine(), {.count = 3},
                          [&](std::size_t i, sim::Sheet& sheet) { sheet.backBlank = c.blankBack && i == 1; });
    Lock();
    const size_t bpl = WindowBytesPerLine();
    ASSERT_GT(bpl, 0u);
    // Buffers that change from call to call; not all of whole lines.
    const size_t buffers[] = {16 * bpl, 25 * bpl + 100, 9 * bpl + 7};
    const size_t jpegBuffers[] = {4096, 6000 + 3, 2500};
    std::vector<Chunk> chunks;
    for (size_t i = 0; i < 5000 && (chunks.empty() || (chunks.back().ok && chunks.back().boundary != 6)); ++i) {
        chunks.push_back(Read(c.jpeg ? jpegBuffers[i % 3] : buffers[i % 3]));
    }
    ASSERT_TRUE(chunks.back().ok) << platform::Utf16ToUtf8(chunks.back().metadata);
    ASSERT_EQ(chunks.back().boundary, 6u);
    ASSERT_GT(chunks.size(), 12u);
    const std::string actual = Transcript(chunks);

    const std::string path = TranscriptPath(c.name);
    const char* record = std::getenv("J82_RECORD_TRANSCRIPTS");
    if (record != nullptr && std::string(record) == "1") {
        ASSERT_TRUE(j82test::WriteGzip(path, actual)) << path;
        return;
    }
    std::string expected;
    ASSERT_TRUE(j82test::ReadGzip(path, expected)) << "cannot read " << path;
    EXPECT_TRUE(expected == actual) << c.name << ": " << chunks.size() << " chunks; the first difference at "
                                    << FirstDifference(expected, actual);
}

INSTANTIATE_TEST_SUITE_P(Cases, BatchTranscript, testing::ValuesIn(kTranscriptCases),
                         [](const testing::TestParamInfo<TranscriptCase>& info) { return info.param.name; });

}  // namespace
}  // namespace pipelinetest
