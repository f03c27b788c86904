// The end of a raw page and what the next sheet brings: a failure found
// while preparing the next sheet fails the next call, never the page just
// read; a blank side ends its image with the blank mark in its metadata.
#include <algorithm>

#include "platform/base/wide_string.h"
#include "sim/commands/opcodes.h"
#include "tests/common/feeder/feeder_sheets.h"
#include "tests/scan_pipeline/raw_lines.h"

namespace pipelinetest {
namespace {

class PageEnd : public PipelineTest {
protected:
    void Restart()
    {
        TearDown();
        handle = nullptr;
        SetUp();
    }
};

sim::SenseData FeederSense(std::uint8_t ascq)
{
    sim::SenseData sense;
    sense.senseKey = 0x03;
    sense.asc = 0x80;
    sense.ascq = ascq;
    return sense;
}

TEST_F(PageEnd, AFailurePreparingTheNextSheetFailsTheNextCallAndThePageIsDeliveredWhole)
{
    struct Case {
        const char* name;
        DWORD code;
        // Arms the failure just before the page's last read.
        void (*arm)(sim::SimulatedDevice&);
    };
    const Case cases[] = {
        {"jam found by the media check", 8,
         [](sim::SimulatedDevice& engine) {
             engine.UpdateScanSetup([](sim::ScanSetupState& setup) { setup.mediaStatus = 0; });
             engine.ChangeState([](sim::EngineState& state) { state.sense.unitCondition = FeederSense(0x01); });
         }},
        {"scan unit refused", 54,
         [](sim::SimulatedDevice& engine) {
             sim::CheckConditionFault fault;
             fault.sense = FeederSense(0x00);  // busy
             fault.opcode = sim::kOpReserveUnitNew;
             engine.InjectCheckCondition(fault);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Open(RawColourScan(j82scan::ScanOptions::Source::Simplex));
        j82test::RefillFeeder(device.Engine(), {.first = 1, .count = 2, .lengthMils = 1000});  // 200 lines
        Lock();
        const size_t bpl = WindowBytesPerLine();
        std::vector<Chunk> chunks;
        for (int i = 0; i < 19; ++i) chunks.push_back(Read(10 * bpl));
        ASSERT_TRUE(chunks.back().ok);
        ASSERT_EQ(chunks.back().boundary, 1u);
        c.arm(device.Engine());
        // The page's last chunk comes whole, as the end of a page.
        chunks.push_back(Read(10 * bpl));
        const Chunk& last = chunks.back();
        ASSERT_TRUE(last.ok) << platform::Utf16ToUtf8(last.metadata);
        EXPECT_EQ(last.boundary, 3u);
        EXPECT_EQ(last.data.size(), 10 * bpl);
        EXPECT_EQ(MetaNumber(last.metadata, u"/Result/ImageDimensions/Length"), 200);
        LineTally tally;
        tally.TakeAll(chunks);
        EXPECT_EQ(tally.Lines(1, sim::SheetSide::Front), 200u);
        // The next call fails with the failure, ends the batch and gives the
        // units back.
        const Chunk failed = Read(10 * bpl);
        EXPECT_FALSE(failed.ok);
        EXPECT_EQ(failed.result, c.code);
        EXPECT_EQ(failed.boundary, 6u);
        EXPECT_TRUE(device.Engine().State().unit.reserved.empty());
        // Cleared, the feeder goes on with the next sheet.
        device.Engine().ClearFaults();
        device.Engine().UpdateScanSetup([](sim::ScanSetupState& setup) { setup.mediaStatus.reset(); });
        device.Engine().ChangeState([](sim::EngineState& state) { state.sense.unitCondition.reset(); });
        const std::vector<Chunk> next = ReadBatch(10 * bpl);
        ASSERT_TRUE(next.back().ok) << platform::Utf16ToUtf8(next.back().metadata);
        EXPECT_EQ(next.back().boundary, 6u);
        tally.TakeAll(next);
        EXPECT_EQ(tally.Lines(2, sim::SheetSide::Front), 200u);
        Restart();
    }
}

TEST_F(PageEnd, ABlankSideEndsItsImageMarkedBlankAndTheBatchGoesOn)
{
    struct Case {
        j82scan::ScanOptions::Source source;
        bool frontBlank;
        bool backBlank;
        std::uint8_t transferMode;
    };
    // With sides alternating (mode 0) the other side of the blank one goes
    // on alone to its end, and the next sheet starts again on its front.
    const Case cases[] = {
        {j82scan::ScanOptions::Source::Simplex, true, false, 0},
        {j82scan::ScanOptions::Source::Duplex, false, true, 5},
        {j82scan::ScanOptions::Source::Duplex, false, true, 0},
        {j82scan::ScanOptions::Source::Duplex, true, false, 0},
    };
    for (const Case& c : cases) {
        const bool duplex = c.source == j82scan::ScanOptions::Source::Duplex;
        SCOPED_TRACE(testing::Message() << (duplex ? "duplex" : "simplex") << " mode " << int(c.transferMode)
                                        << (c.frontBlank ? ", front blank" : ", back blank"));
        Open(RawColourScan(c.source));
        device.Engine().UpdateScanSetup([&](sim::ScanSetupState& setup) { setup.duplexTransferMode = c.transferMode; });
        j82test::RefillFeeder(device.Engine(), {.first = 1, .count = 3, .lengthMils = 1000},  // 200 lines
                              [&](std::size_t i, sim::Sheet& sheet) {
                                  if (i == 1) {
                                      sheet.frontBlank = c.frontBlank;
                                      sheet.backBlank = c.backBlank;
                                  }
                              });
        Lock();
        const size_t bpl = WindowBytesPerLine();
        const std::vector<Chunk> chunks = ReadBatch(20 * bpl);
        ASSERT_TRUE(chunks.back().ok) << platform::Utf16ToUtf8(chunks.back().metadata);
        EXPECT_EQ(chunks.back().boundary, 6u);
        EXPECT_TRUE(device.Engine().State().unit.reserved.empty());

        LineTally tally;
        int blankEnds = 0;
        for (const Chunk& chunk : chunks) {
            const bool marked = chunk.metadata.find(u"<PageWasBlank") != std::u16string::npos;
            const long page = MetaNumber(chunk.metadata, u"/Result/Address/Page");
            const std::u16string side = MetaValue(chunk.metadata, u"/Result/Address/Side");
            const bool blankSide = page == 2 && (side == u"Back" ? c.backBlank : c.frontBlank);
            if (!blankSide) {
                EXPECT_FALSE(marked) << "page " << page;
                tally.Take(chunk);
                ASSERT_FALSE(HasFatalFailure());
                continue;
            }
            // The blank side's one chunk: white, the end of its image.
            EXPECT_TRUE(marked);
            EXPECT_EQ(MetaNumber(chunk.metadata, u"/Result/ImageDimensions/Length"),
                      static_cast<long>(chunk.data.size() / bpl));
            EXPECT_TRUE(std::all_of(chunk.data.begin(), chunk.data.end(), [](BYTE b) { return b == 0xFF; }));
            ++blankEnds;
        }
        EXPECT_EQ(blankEnds, 1);
        for (int sheet : {1, 3}) {
            EXPECT_EQ(tally.Lines(sheet, sim::SheetSide::Front), 200u) << sheet;
            EXPECT_EQ(tally.Lines(sheet, sim::SheetSide::Back), duplex ? 200u : 0u) << sheet;
        }
        EXPECT_EQ(tally.Lines(2, c.frontBlank ? sim::SheetSide::Back : sim::SheetSide::Front), duplex ? 200u : 0u);
        Restart();
    }
}

TEST_F(PageEnd, ASpecialSheetIsOnePageOfTheBatchAndTheSheetsAfterItFollow)
{
    // A sheet fed through the front or the rear path is scanned as a single
    // sheet; the tray sheets behind it are the batch's next pages, counted
    // in the stream without it.
    for (const sim::SheetPath path : {sim::SheetPath::FrontPath, sim::SheetPath::RearPath}) {
        SCOPED_TRACE(path == sim::SheetPath::FrontPath ? "front path" : "rear path");
        Open(RawColourScan(j82scan::ScanOptions::Source::Duplex));
        j82test::RefillFeeder(device.Engine(), {.first = 1, .count = 3, .lengthMils = 1000},
                              [&](std::size_t i, sim::Sheet& sheet) {
                                  if (i == 0) sheet.path = path;
                              });
        Lock();
        const std::vector<Chunk> chunks = ReadBatch(20 * WindowBytesPerLine());
        ASSERT_TRUE(chunks.back().ok) << platform::Utf16ToUtf8(chunks.back().metadata);
        EXPECT_EQ(chunks.back().boundary, 6u);
        // The special sheet's page: both sides whole, reported inverted
        // (the sheet lies the other way up in its path).
        size_t page = 0;
        for (; page < chunks.size() && chunks[page].boundary != 3; ++page) {
        }
        ASSERT_LT(page, chunks.size());
        const size_t bpl = WindowBytesPerLine();
        size_t lines = 0;
        for (size_t i = 0; i <= page; ++i) {
            lines += chunks[i].data.size() / bpl;
            const auto tag = sim::ReadLineTag(std::span<const BYTE>(chunks[i].data.data(), bpl));
            ASSERT_TRUE(tag.has_value());
            EXPECT_EQ(tag->sheet, 1);
            EXPECT_EQ(MetaValue(chunks[i].metadata, u"/Result/Address/Side"),
                      tag->side == sim::SheetSide::Back ? u"Front" : u"Back");
        }
        EXPECT_EQ(lines, 400u);
        // The tray sheets after it, page by page.
        LineTally tally;
        tally.TakeAll(std::vector<Chunk>(chunks.begin() + static_cast<std::ptrdiff_t>(page) + 1, chunks.end()));
        EXPECT_EQ(tally.Images(), 4u);
        for (int sheet = 2; sheet <= 3; ++sheet) {
            EXPECT_EQ(tally.Lines(sheet, sim::SheetSide::Front), 200u) << sheet;
            EXPECT_EQ(tally.Lines(sheet, sim::SheetSide::Back), 200u) << sheet;
        }
        EXPECT_EQ(Feeder().SheetsLeft(), 0u);
        // The first chunk of each tray sheet: its place in the stream.
        std::vector<long> firstOfPage;
        bool pageStart = true;
        for (const Chunk& chunk : chunks) {
            if (pageStart) firstOfPage.push_back(MetaNumber(chunk.metadata, u"/Result/Address/ImageFromTheStream"));
            pageStart = chunk.boundary == 3 || chunk.boundary == 6;
        }
        EXPECT_EQ(firstOfPage, (std::vector<long>{1, 1, 2}));
        Restart();
    }
}

}  // namespace
}  // namespace pipelinetest
