// Raw batches through Control and Read: chunk sizes, boundaries, the lines
// of every sheet and side in order (the simulator's line tags), and the
// failures that end a batch.
#include <map>

#include "platform/base/wide_string.h"
#include "driver/scanner_lld.h"
#include "sim/feeder/line_tag.h"
#include "tests/scan_pipeline/pipeline_fixture.h"

namespace pipelinetest {
namespace {

j82scan::ScanOptions RawColour(j82scan::ScanOptions::Source source, int dpi = 200)
{
    j82scan::ScanOptions options;
    options.source = source;
    options.mode = j82scan::ScanOptions::Mode::Color;
    options.resolution = dpi;
    options.jpeg = false;
    return options;
}

// Every line of every chunk carries the tag of the next line of its sheet
// and side: none lost, duplicated or out of order.
void ExpectLinesInOrder(const std::vector<Chunk>& chunks, std::map<std::pair<int, int>, std::uint32_t>& next)
{
    for (const Chunk& chunk : chunks) {
        if (!chunk.ok || chunk.data.empty()) continue;
        const long bpl = MetaNumber(chunk.metadata, u"/Result/Format/BytesPerLine");
        ASSERT_GT(bpl, 0);
        ASSERT_EQ(chunk.data.size() % bpl, 0u);
        for (size_t at = 0; at < chunk.data.size(); at += bpl) {
            const auto tag = sim::ReadLineTag(std::span<const BYTE>(chunk.data.data() + at, bpl));
            ASSERT_TRUE(tag.has_value()) << "a line without its tag";
            const int side = tag->side == sim::SheetSide::Back ? 1 : 0;
            auto& expected = next[{tag->sheet, side}];
            ASSERT_EQ(tag->line, expected) << "sheet " << tag->sheet << " side " << side;
            ++expected;
            const std::u16string reportedSide = MetaValue(chunk.metadata, u"/Result/Address/Side");
            ASSERT_EQ(reportedSide, side == 1 ? u"Back" : u"Front");
        }
    }
}

class RawBatch : public PipelineTest {};

TEST_F(RawBatch, TenLineChunksOfASimplexPageEndWithThePageOrTheBatch)
{
    Open(RawColour(j82scan::ScanOptions::Source::Simplex));
    // Two letter sheets: 2200 lines at 200 dpi.
    for (int i = 0; i < 2; ++i) {
        sim::Sheet sheet;
        sheet.lengthMils = 11000;
        Feeder().Load(sheet);
    }
    Lock();
    const size_t bpl = WindowBytesPerLine();
    std::vector<Chunk> chunks = ReadBatch(10 * bpl);
    ASSERT_FALSE(chunks.empty());
    ASSERT_TRUE(chunks.back().ok) << chunks.size() << " " << platform::Utf16ToUtf8(chunks.back().metadata);
    ASSERT_EQ(chunks.size(), 440u);
    for (size_t i = 0; i < chunks.size(); ++i) {
        const DWORD expected = i == 219 ? 3 : i == 439 ? 6 : 1;
        ASSERT_EQ(chunks[i].boundary, expected) << i;
    }
    EXPECT_EQ(MetaNumber(chunks[219].metadata, u"/Result/ImageDimensions/Length"), 2200);
    EXPECT_EQ(MetaNumber(chunks[0].metadata, u"/Result/Address/LineOffset"), 0);
    EXPECT_EQ(MetaNumber(chunks[219].metadata, u"/Result/Address/Page"), 1);
    EXPECT_EQ(MetaNumber(chunks[220].metadata, u"/Result/Address/Page"), 2);
    std::map<std::pair<int, int>, std::uint32_t> next;
    ExpectLinesInOrder(chunks, next);
    EXPECT_EQ((next[{1, 0}]), 2200u);
    EXPECT_EQ((next[{2, 0}]), 2200u);
}

TEST_F(RawBatch, ABufferBelowOneLineFailsAndEndsTheBatchWithTheUnitsGivenBack)
{
    Open(RawColour(j82scan::ScanOptions::Source::Simplex));
    Feeder().LoadTestSheets(1);
    Lock();
    const Chunk chunk = Read(100);
    EXPECT_FALSE(chunk.ok);
    EXPECT_EQ(chunk.result, 0x8005u);
    EXPECT_EQ(chunk.boundary, 6u);
    EXPECT_TRUE(device.Engine().State().unit.reserved.empty());
    // The next batch starts afresh.
    const std::vector<Chunk> batch = ReadBatch(0x80000);
    ASSERT_TRUE(batch.back().ok) << batch.back().result;
    EXPECT_EQ(batch.back().boundary, 6u);
}

}  // namespace
}  // namespace pipelinetest
