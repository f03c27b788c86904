// The length of a raw image against the window: background lines behind
// the sheet cut from the chunk that ends the page, and a sheet shorter
// than the window filled to the window's length.
#include <algorithm>

#include "driver/scanner_lld.h"
#include "platform/base/wide_string.h"
#include "tests/common/feeder/feeder_sheets.h"
#include "tests/scan_pipeline/raw_lines.h"

namespace pipelinetest {
namespace {

constexpr std::uint8_t kBackgroundLevel = 0xE0;  // the simulated feeder's background

class PageLength : public PipelineTest {
protected:
    void Restart()
    {
        TearDown();
        handle = nullptr;
        SetUp();
    }

    void RequestFilling()
    {
        WithDriver([](CScannerLLD& driver) {
            driver.Settings()->GetWindowDescription()->Set(WindowField::FixedLengthMark, 1);
        });
    }
};

TEST_F(PageLength, TrailingBackgroundIsCutFromTheChunkThatEndsThePage)
{
    // A letter sheet (2200 lines at 200 dpi) whose last 40 lines are
    // background; chunks of `chunkLines` lines.
    struct Case {
        DWORD chunkLines;
        long lastOffset;  // the last chunk's first line
        long lastLines;   // what is left of it
    };
    const Case cases[] = {
        {50, 2150, 10},
        {55, 2145, 15},
        // The background began in the chunk before: that one is whole, the
        // last one is cut to nothing.
        {64, 2176, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.chunkLines << " lines a chunk");
        Open(RawColourScan(j82scan::ScanOptions::Source::Simplex));
        j82test::RefillFeeder(device.Engine(), {.first = 1, .count = 1, .lengthMils = 11000},
                              [](std::size_t, sim::Sheet& sheet) {
                                  sheet.front = PageEndingIn(1, sim::SheetSide::Front, 2160, kBackgroundLevel);
                              });
        Lock();
        const size_t bpl = WindowBytesPerLine();
        const std::vector<Chunk> chunks = ReadBatch(c.chunkLines * bpl);
        ASSERT_TRUE(chunks.back().ok) << platform::Utf16ToUtf8(chunks.back().metadata);
        const Chunk& last = chunks.back();
        EXPECT_EQ(last.boundary, 6u);
        EXPECT_EQ(last.data.size(), static_cast<size_t>(c.lastLines) * bpl);
        EXPECT_EQ(MetaNumber(last.metadata, u"/Result/Address/LineOffset"), c.lastOffset);
        EXPECT_EQ(MetaNumber(last.metadata, u"/Result/Address/ByteOffset"), c.lastOffset * static_cast<long>(bpl));
        EXPECT_EQ(MetaNumber(last.metadata, u"/Result/Address/NumberOfLines"), c.lastLines);
        EXPECT_EQ(MetaNumber(last.metadata, u"/Result/ImageDimensions/Length"), 2160);
        // Every chunk before the last is whole and starts where the one
        // before it ended.
        long offset = 0;
        for (size_t i = 0; i + 1 < chunks.size(); ++i) {
            EXPECT_EQ(MetaNumber(chunks[i].metadata, u"/Result/Address/LineOffset"), offset) << i;
            EXPECT_EQ(chunks[i].data.size(), c.chunkLines * bpl) << i;
            offset += static_cast<long>(c.chunkLines);
        }
        EXPECT_EQ(offset, c.lastOffset);
        // The image's size is what was handed out.
        EXPECT_EQ(MetaNumber(last.metadata, u"/Result/ImageSize"),
                  offset * static_cast<long>(bpl) + static_cast<long>(last.data.size()));
        // The content lines are all there, in order; background delivered
        // before the cut (at most the chunk before the last) is plain.
        LineTally tally;
        for (const Chunk& chunk : chunks) {
            const long offset = MetaNumber(chunk.metadata, u"/Result/Address/LineOffset");
            const size_t contentLines = static_cast<size_t>(std::max(0L, 2160 - offset));
            const size_t content = std::min(chunk.data.size(), contentLines * bpl);
            tally.Take(chunk, contentLines);
            ASSERT_FALSE(HasFatalFailure());
            EXPECT_TRUE(std::all_of(chunk.data.begin() + static_cast<std::ptrdiff_t>(content), chunk.data.end(),
                                    [](BYTE b) { return b == kBackgroundLevel; }));
        }
        EXPECT_EQ(tally.Lines(1, sim::SheetSide::Front), 2160u);
        Restart();
    }
}

TEST_F(PageLength, AShortSheetIsFilledToTheWindowLengthWithBackground)
{
    // 400 lines of sheet for a letter page (2200 lines), chunks of 30 lines:
    // the engine ends the image inside the 14th chunk.
    const j82scan::ScanOptions::Source sources[] = {j82scan::ScanOptions::Source::Simplex,
                                                    j82scan::ScanOptions::Source::Duplex};
    for (const auto source : sources) {
        const bool duplex = source == j82scan::ScanOptions::Source::Duplex;
        SCOPED_TRACE(duplex ? "duplex" : "simplex");
        Open(RawColourScan(source));
        if (duplex) {
            device.Engine().UpdateScanSetup([](sim::ScanSetupState& setup) { setup.duplexTransferMode = 0; });
        }
        RequestFilling();
        j82test::RefillFeeder(device.Engine(), {.first = 1, .count = 1, .lengthMils = 2000});
        Lock();
        const size_t bpl = WindowBytesPerLine();
        const std::vector<Chunk> chunks = ReadBatch(30 * bpl);
        ASSERT_TRUE(chunks.back().ok) << platform::Utf16ToUtf8(chunks.back().metadata);
        EXPECT_EQ(chunks.back().boundary, 6u);
        // The page is filled to the length asked for (the window itself
        // reaches a little further).
        long windowLines = 0;
        WithDriver([&](CScannerLLD& driver) {
            windowLines =
                static_cast<long>(driver.Settings()->GetWindowDescription()->Get(WindowField::RequestedLines));
        });
        ASSERT_GT(windowLines, 400);

        std::map<std::u16string, long> next;  // the next line of each side
        LineTally tally;
        std::vector<DWORD> boundaries;
        for (const Chunk& chunk : chunks) {
            if (boundaries.empty() || boundaries.back() != chunk.boundary) boundaries.push_back(chunk.boundary);
            const std::u16string side = MetaValue(chunk.metadata, u"/Result/Address/Side");
            long& line = next[side];
            ASSERT_EQ(MetaNumber(chunk.metadata, u"/Result/Address/LineOffset"), line);
            const long lines = static_cast<long>(chunk.data.size() / bpl);
            if (line >= 400) {
                // Fill: whole lines of the background, up to the window's length.
                EXPECT_TRUE(
                    std::all_of(chunk.data.begin(), chunk.data.end(), [](BYTE b) { return b == kBackgroundLevel; }))
                    << "line " << line;
            } else {
                tally.Take(chunk);
                ASSERT_FALSE(HasFatalFailure());
            }
            line += lines;
            const bool end = MetaNumber(chunk.metadata, u"/Result/ImageDimensions/Length") != 0;
            EXPECT_EQ(end, line == windowLines) << "line " << line;
            if (end) {
                EXPECT_EQ(MetaNumber(chunk.metadata, u"/Result/ImageDimensions/Length"), windowLines);
            }
        }
        EXPECT_EQ(tally.Lines(1, sim::SheetSide::Front), 400u);
        EXPECT_EQ(next[u"Front"], windowLines);
        if (duplex) {
            EXPECT_EQ(tally.Lines(1, sim::SheetSide::Back), 400u);
            EXPECT_EQ(next[u"Back"], windowLines);
            EXPECT_EQ(boundaries, (std::vector<DWORD>{1, 2, 1, 6}));
        } else {
            EXPECT_EQ(boundaries, (std::vector<DWORD>{1, 6}));
        }
        EXPECT_TRUE(device.Engine().State().unit.reserved.empty());
        Restart();
    }
}

}  // namespace
}  // namespace pipelinetest
