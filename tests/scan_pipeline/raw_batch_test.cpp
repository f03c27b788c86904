// Raw batches through Control and Read: chunk sizes, boundaries, the lines
// of every sheet and side in order (the simulator's line tags), and the
// failures that end a batch.
#include <map>

#include "driver/api/lld_result_codes.h"
#include "driver/scanner_lld.h"
#include "platform/base/wide_string.h"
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
    // Uncompressed, so that each line arrives as its own bytes and its tag can be read from them.
    options.jpeg = false;
    return options;
}

// Every line of every chunk carries the tag of the next line of its sheet
// and side: none lost, duplicated or out of order.
void ExpectLinesInOrder(const std::vector<Chunk>& chunks, std::map<std::pair<int, int>, std::uint32_t>& next)
{
    for (const Chunk& chunk : chunks) {
        // A failed call has no lines and its metadata is an error document; a chunk cut to nothing
        // has no lines to check either.
        if (!chunk.ok || chunk.data.empty()) continue;
        const long bpl = MetaNumber(chunk.metadata, u"/Result/Format/BytesPerLine");
        // Also stops on the -1 of a missing value, before it is used as divisor and step.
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
            // A chunk marked "Both" can hold lines of either side, so only the tags tell them
            // apart. With one side named, every line must belong to it.
            if (reportedSide != u"Both") {
                ASSERT_EQ(reportedSide, side == 1 ? u"Back" : u"Front");
            }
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
        // 2200 lines in tens make 220 chunks a page, so page one ends at index 219 with 3. Page
        // two ends at index 439 with 6, because the batch ends with it.
        const DWORD expected = i == 219 ? 3 : i == 439 ? 6 : 1;
        ASSERT_EQ(chunks[i].boundary, expected) << i;
    }
    EXPECT_EQ(MetaNumber(chunks[219].metadata, u"/Result/ImageDimensions/Length"), 2200);
    EXPECT_EQ(MetaNumber(chunks[0].metadata, u"/Result/Address/LineOffset"), 0);
    EXPECT_EQ(MetaNumber(chunks[219].metadata, u"/Result/Address/Page"), 1);
    EXPECT_EQ(MetaNumber(chunks[220].metadata, u"/Result/Address/Page"), 2);
    std::map<std::pair<int, int>, std::uint32_t> next;
    ExpectLinesInOrder(chunks, next);
    // The key is sheet 1, side 0 (front). The extra parentheses keep the macro from splitting its
    // argument at the comma inside the braces.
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
    // This 6 stays in lastBoundary, so the ReadBatch below starts a new batch under the same lock,
    // without another call of Lock.
    EXPECT_EQ(chunk.boundary, 6u);
    EXPECT_TRUE(device.Engine().State().unit.reserved.empty());
    // The next batch starts afresh.
    const std::vector<Chunk> batch = ReadBatch(0x80000);
    ASSERT_TRUE(batch.back().ok) << batch.back().result;
    EXPECT_EQ(batch.back().boundary, 6u);
}

TEST_F(RawBatch, EveryDuplexTransferModeDeliversEveryLineOfBothSidesOnce)
{
    struct Case {
        std::uint8_t mode;
        std::uint16_t blockSize;
        std::vector<DWORD> firstBoundaries;  // of the first page, in order, without repeats of 1
    };
    // A 2 marks the end of one side within the page, a 3 the end of the page. {1, 2, 3} has
    // nothing between the two, {1, 2, 1, 3} has further chunks of the page there, and {1, 3}
    // reports no separate end of a side.
    const Case cases[] = {
        {0, 1, {1, 2, 3}},
        {7, 1, {1, 2, 3}},
        {5, 1, {1, 2, 1, 3}},
        {3, 32, {1, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << int(c.mode));
        Open(RawColour(j82scan::ScanOptions::Source::Duplex));
        // Set before the first Read, because the driver asks the engine for this mode while it
        // prepares a page.
        device.Engine().UpdateScanSetup([&](sim::ScanSetupState& setup) {
            setup.duplexTransferMode = c.mode;
            setup.duplexBlockSize = c.blockSize;
        });
        Feeder().Empty();
        for (int i = 0; i < 2; ++i) {
            sim::Sheet sheet;
            sheet.lengthMils = 2000;  // 400 lines a side at 200 dpi
            Feeder().Load(sheet);
        }
        Lock();
        const size_t bpl = WindowBytesPerLine();
        // Room for 14 lines, or 7 of each side. Neither divides the 400 lines of a side (28 x 14 +
        // 8, 57 x 7 + 1), so sides also end in chunks that are not full.
        const std::vector<Chunk> chunks = ReadBatch(7 * 2 * bpl);
        ASSERT_TRUE(chunks.back().ok) << platform::Utf16ToUtf8(chunks.back().metadata);
        EXPECT_EQ(chunks.back().boundary, 6u);
        std::vector<DWORD> boundaries;
        for (const Chunk& chunk : chunks) {
            // Only the first page is compared, and its end is noted as 3 whichever of the two
            // values reports it.
            if (chunk.boundary == 3 || chunk.boundary == 6) {
                boundaries.push_back(3);
                break;
            }
            // Repeats collapse, so 1, 1, 1, 2, 3 becomes {1, 2, 3} and the table does not depend
            // on the number of chunks.
            if (boundaries.empty() || boundaries.back() != chunk.boundary) boundaries.push_back(chunk.boundary);
        }
        EXPECT_EQ(boundaries, c.firstBoundaries);
        // Chunks are compared in pairs, front at the even index and back at the odd one. The loop
        // stops at the first front chunk whose boundary is not 1, which leaves the pair that ends
        // the page out.
        if (c.mode == 0 || c.mode == 7) {
            // Sides alternate in equal chunks.
            for (size_t i = 0; i + 1 < chunks.size() && chunks[i].boundary == 1; i += 2) {
                EXPECT_EQ(MetaValue(chunks[i].metadata, u"/Result/Address/Side"), u"Front") << i;
                EXPECT_EQ(MetaValue(chunks[i + 1].metadata, u"/Result/Address/Side"), u"Back") << i;
                EXPECT_EQ(chunks[i].data.size(), chunks[i + 1].data.size()) << i;
            }
        }
        std::map<std::pair<int, int>, std::uint32_t> next;
        ExpectLinesInOrder(chunks, next);
        // Two sheets (the feeder numbers on across the cases), both sides whole.
        EXPECT_EQ(next.size(), 4u);
        for (const auto& [key, lines] : next) EXPECT_EQ(lines, 400u) << key.first << " " << key.second;
        // Each case gets a new handle and a fresh event. After the last one the handle is null and
        // the event open again, which is what the fixture's own TearDown expects.
        TearDown();
        handle = nullptr;
        SetUp();
    }
}

TEST_F(RawBatch, AnEmptyFeederFailsTheFirstPageWithNoDocument)
{
    Open(RawColour(j82scan::ScanOptions::Source::Simplex));
    Feeder().Empty();
    // Locking works without paper; the empty feeder shows only in the first Read.
    Lock();
    const Chunk chunk = Read(0x80000);
    EXPECT_FALSE(chunk.ok);
    EXPECT_EQ(chunk.result, 7u);
    EXPECT_EQ(chunk.boundary, 6u);
    EXPECT_TRUE(device.Engine().State().unit.reserved.empty());
}

TEST_F(RawBatch, ADoubleFeedStopsTheImageAndAnEmptyFeederThenEndsTheBatchWith69)
{
    Open(RawColour(j82scan::ScanOptions::Source::Simplex));
    // Done after Open, which replaces the current settings, and before the first page is prepared.
    // OrBits leaves the field's other bits as they are.
    WithDriver([](CScannerLLD& driver) {
        driver.Settings()->GetWindowDescription()->OrBits(WindowField::MFDenable, WindowValue::kStopAndContinue);
    });
    sim::Sheet sheet;
    sheet.lengthMils = 2000;
    sheet.fault = {sim::SheetFaultKind::DoubleFeedInRead, sim::SheetSide::Front, 100};
    Feeder().Load(sheet);
    Lock();
    std::vector<Chunk> chunks;
    const size_t bpl = WindowBytesPerLine();
    do {
        // The fault comes after 100 lines, so about 10 calls are enough. Even the whole 400-line
        // sheet would take 40, and the limit of 50 ends the loop if no boundary comes.
        chunks.push_back(Read(10 * bpl));
    } while (chunks.back().ok && chunks.back().boundary == 1 && chunks.size() < 50);
    ASSERT_TRUE(chunks.back().ok) << platform::Utf16ToUtf8(chunks.back().metadata);
    EXPECT_EQ(chunks.back().boundary, 3u);
    // The double feed does not fail the call: the chunk is delivered as usual, ends the page with
    // 3 and carries the code 70 in its metadata.
    EXPECT_EQ(MetaNumber(chunks.back().metadata, u"/Result/ErrorCode"), 70);
    std::map<std::pair<int, int>, std::uint32_t> next;
    ExpectLinesInOrder(chunks, next);
    EXPECT_EQ((next[{1, 0}]), 100u);
    // With stop-and-continue set, this call tries to resume the batch, and only now does the
    // missing sheet count as a failure.
    const Chunk resumed = Read(0x80000);
    EXPECT_FALSE(resumed.ok);
    EXPECT_EQ(resumed.result, LLD_RESULT_FEEDER_EMPTY);
    EXPECT_EQ(resumed.boundary, 6u);
}

TEST_F(RawBatch, ADoubleFeedOnADuplexPageEndsBothItsSidesAndTheNextSheetIsTheNextPage)
{
    // The sheet that stopped on the double feed has left the scanner: the
    // side it did not finish ends with what came, and nothing of the next
    // sheet is read into it.
    Open(RawColour(j82scan::ScanOptions::Source::Duplex));
    WithDriver([](CScannerLLD& driver) {
        driver.Settings()->GetWindowDescription()->OrBits(WindowField::MFDenable, WindowValue::kStopAndContinue);
    });
    for (int n = 0; n < 2; ++n) {
        sim::Sheet sheet;
        sheet.lengthMils = 2000;  // 400 lines at 200 dpi
        if (n == 0) sheet.fault = {sim::SheetFaultKind::DoubleFeedInRead, sim::SheetSide::Front, 100};
        Feeder().Load(sheet);
    }
    Lock();
    const size_t bpl = WindowBytesPerLine();
    std::vector<Chunk> stopped;
    do {
        // The loop runs on past a 2, since one side's end is not yet the page's end; 3 and 6 both
        // stop it.
        stopped.push_back(Read(20 * bpl));
    } while (stopped.back().ok && stopped.back().boundary < 3 && stopped.size() < 200);
    ASSERT_TRUE(stopped.back().ok) << platform::Utf16ToUtf8(stopped.back().metadata);
    EXPECT_EQ(stopped.back().boundary, 3u);
    int withCode = 0;
    for (const Chunk& chunk : stopped) withCode += MetaNumber(chunk.metadata, u"/Result/ErrorCode") == 70 ? 1 : 0;
    EXPECT_EQ(withCode, 2) << "each side's last chunk says the double feed";
    std::map<std::pair<int, int>, std::uint32_t> next;
    ExpectLinesInOrder(stopped, next);
    EXPECT_EQ((next[{1, 0}]), 100u);
    // Uses count because next[...] would create the very entries that must be missing. It has to
    // come before the resumed chunks are added to the same map.
    EXPECT_EQ(next.count({2, 0}) + next.count({2, 1}), 0u) << "the next sheet was read into the stopped page";

    std::vector<Chunk> resumed;
    do {
        resumed.push_back(Read(20 * bpl));
    } while (resumed.back().ok && resumed.back().boundary < 3 && resumed.size() < 200);
    ASSERT_TRUE(resumed.back().ok) << platform::Utf16ToUtf8(resumed.back().metadata);
    ExpectLinesInOrder(resumed, next);
    EXPECT_EQ((next[{2, 0}]), 400u);
    EXPECT_EQ((next[{2, 1}]), 400u);
}

}  // namespace
}  // namespace pipelinetest
