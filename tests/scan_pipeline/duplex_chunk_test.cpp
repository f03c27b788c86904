// Raw duplex pages whose sides alternate: the front and the back are read
// by turns, also when the caller's buffer changes between calls, every
// chunk within the buffer and every line of both sides in its place.
#include "platform/base/wide_string.h"
#include "tests/common/feeder/feeder_sheets.h"
#include "tests/scan_pipeline/raw_lines.h"

namespace pipelinetest {
namespace {

class DuplexChunks : public PipelineTest {
protected:
    void Restart()
    {
        TearDown();
        handle = nullptr;
        SetUp();
    }
};

TEST_F(DuplexChunks, SidesAlternateChunkByChunkWhateverBufferEachCallBrings)
{
    for (const std::uint8_t mode : {std::uint8_t{0}, std::uint8_t{7}}) {
        SCOPED_TRACE(testing::Message() << "mode " << int(mode));
        Open(RawColourScan(j82scan::ScanOptions::Source::Duplex));
        device.Engine().UpdateScanSetup([&](sim::ScanSetupState& setup) { setup.duplexTransferMode = mode; });
        j82test::RefillFeeder(device.Engine(), {.first = 1, .count = 1, .lengthMils = 1000});  // 200 lines a side
        Lock();
        const size_t bpl = WindowBytesPerLine();
        // Buffers of 8, 14 and 20 lines by turns.
        const size_t buffers[] = {8, 14, 20};
        std::vector<Chunk> chunks;
        for (size_t i = 0; i < 200 && (chunks.empty() || (chunks.back().ok && chunks.back().boundary != 6)); ++i) {
            chunks.push_back(Read(buffers[i % 3] * bpl));
        }
        ASSERT_TRUE(chunks.back().ok) << platform::Utf16ToUtf8(chunks.back().metadata);
        ASSERT_EQ(chunks.back().boundary, 6u);
        ASSERT_EQ(chunks.size() % 2, 0u);
        for (size_t i = 0; i < chunks.size(); i += 2) {
            EXPECT_EQ(MetaValue(chunks[i].metadata, u"/Result/Address/Side"), u"Front") << i;
            EXPECT_EQ(MetaValue(chunks[i + 1].metadata, u"/Result/Address/Side"), u"Back") << i;
            EXPECT_LE(chunks[i].data.size(), buffers[i % 3] * bpl) << i;
            EXPECT_LE(chunks[i + 1].data.size(), buffers[(i + 1) % 3] * bpl) << i;
            EXPECT_EQ(chunks[i].boundary, i + 2 == chunks.size() ? 2u : 1u) << i;
        }
        LineTally tally;
        tally.TakeAll(chunks);
        EXPECT_EQ(tally.Lines(1, sim::SheetSide::Front), 200u);
        EXPECT_EQ(tally.Lines(1, sim::SheetSide::Back), 200u);
        Restart();
    }
}

}  // namespace
}  // namespace pipelinetest
