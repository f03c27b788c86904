// How a raw batch ends early: a lamp still warming up, a failure of the
// call that reserved the scan unit, and a cancel between two reads. Every
// one ends the batch with the engine's units given back, and the next batch
// starts afresh with the next sheet.
#include "driver/scanner_lld.h"
#include "platform/base/wide_string.h"
#include "tests/common/feeder/feeder_sheets.h"
#include "tests/scan_pipeline/raw_lines.h"

namespace pipelinetest {
namespace {

class BatchFailure : public PipelineTest {
protected:
    void Restart()
    {
        TearDown();
        handle = nullptr;
        SetUp();
    }

    DWORD DriverStatus()
    {
        DWORD status = 0;
        WithDriver([&](CScannerLLD& driver) { status = driver.Status(); });
        return status;
    }

    // Loads sheets 1 and 2, 200 lines long; sheet 1 with the fault.
    void LoadTwoSheets(const sim::SheetFault& firstFault = {})
    {
        j82test::RefillFeeder(device.Engine(), {.first = 1, .count = 2, .lengthMils = 1000},
                              [&](std::size_t i, sim::Sheet& sheet) {
                                  if (i == 0) sheet.fault = firstFault;
                              });
    }

    // The next batch reads sheet 2 whole, both sides for duplex.
    void ExpectNextBatchReadsSheetTwo(bool duplex)
    {
        const size_t bpl = WindowBytesPerLine();
        const std::vector<Chunk> chunks = ReadBatch(20 * bpl);
        ASSERT_TRUE(chunks.back().ok) << platform::Utf16ToUtf8(chunks.back().metadata);
        EXPECT_EQ(chunks.back().boundary, 6u);
        LineTally tally;
        tally.TakeAll(chunks);
        EXPECT_EQ(tally.Images(), duplex ? 2u : 1u);
        EXPECT_EQ(tally.Lines(2, sim::SheetSide::Front), 200u);
        EXPECT_EQ(tally.Lines(2, sim::SheetSide::Back), duplex ? 200u : 0u);
        EXPECT_TRUE(device.Engine().State().unit.reserved.empty());
    }
};

TEST_F(BatchFailure, ALampWarmingUpFailsTheBatchStartAndTheBatchRunsOnceItIsReady)
{
    Open(RawColourScan(j82scan::ScanOptions::Source::Simplex));
    LoadTwoSheets();
    Feeder().SetLampStatus(2);
    Lock();
    const Chunk chunk = Read(20 * WindowBytesPerLine());
    EXPECT_FALSE(chunk.ok);
    EXPECT_EQ(chunk.result, 0x800Bu);
    EXPECT_EQ(chunk.boundary, 6u);
    EXPECT_EQ(DriverStatus(), 3u);
    EXPECT_TRUE(device.Engine().State().unit.reserved.empty());
    EXPECT_EQ(Feeder().SheetsLeft(), 2u);

    Feeder().SetLampStatus(1);
    const std::vector<Chunk> chunks = ReadBatch(20 * WindowBytesPerLine());
    ASSERT_TRUE(chunks.back().ok) << platform::Utf16ToUtf8(chunks.back().metadata);
    LineTally tally;
    tally.TakeAll(chunks);
    EXPECT_EQ(tally.Lines(1, sim::SheetSide::Front), 200u);
    EXPECT_EQ(tally.Lines(2, sim::SheetSide::Front), 200u);
    EXPECT_TRUE(device.Engine().State().unit.reserved.empty());
}

TEST_F(BatchFailure, TheCallThatReservedTheScanUnitGivesItBackWhenItFails)
{
    struct Case {
        const char* name;
        j82scan::ScanOptions::Source source;
        sim::SheetFault fault;
        size_t bufferLines;  // of the failing call
        DWORD code;
    };
    const Case cases[] = {
        {"duplex buffer below two lines", j82scan::ScanOptions::Source::Duplex, {}, 1, 0x8005},
        {"jam in the first read",
         j82scan::ScanOptions::Source::Simplex,
         {sim::SheetFaultKind::Jam, sim::SheetSide::Front, 5},
         20,
         8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Open(RawColourScan(c.source));
        LoadTwoSheets(c.fault);
        Lock();
        const Chunk chunk = Read(c.bufferLines * WindowBytesPerLine());
        EXPECT_FALSE(chunk.ok);
        EXPECT_EQ(chunk.result, c.code);
        EXPECT_EQ(chunk.boundary, 6u);
        EXPECT_EQ(DriverStatus(), 2u);
        EXPECT_TRUE(device.Engine().State().unit.reserved.empty());
        // A sheet that failed in the feeder has left it.
        if (c.fault.kind != sim::SheetFaultKind::None) {
            ExpectNextBatchReadsSheetTwo(false);
        }
        Restart();
    }
}

TEST_F(BatchFailure, ACancelBetweenReadsEndsTheBatchAndTheNextReadStartsANewOne)
{
    const j82scan::ScanOptions::Source sources[] = {j82scan::ScanOptions::Source::Simplex,
                                                    j82scan::ScanOptions::Source::Duplex};
    for (const auto source : sources) {
        const bool duplex = source == j82scan::ScanOptions::Source::Duplex;
        SCOPED_TRACE(duplex ? "duplex" : "simplex");
        Open(RawColourScan(source));
        LoadTwoSheets();
        Lock();
        const size_t bpl = WindowBytesPerLine();
        for (int i = 0; i < 3; ++i) {
            const Chunk chunk = Read(20 * bpl);
            ASSERT_TRUE(chunk.ok) << platform::Utf16ToUtf8(chunk.metadata);
            ASSERT_EQ(chunk.boundary, 1u);
        }
        EXPECT_EQ(Cancel(), 0u);
        EXPECT_EQ(DriverStatus(), 2u);
        EXPECT_TRUE(device.Engine().State().unit.reserved.empty());
        // The cancelled sheet is gone; the next read begins a batch with the
        // next sheet.
        lastBoundary = 6;
        ExpectNextBatchReadsSheetTwo(duplex);
        Restart();
    }
}

TEST_F(BatchFailure, AMisfeedFailsItsOwnReadWithItsCodeAndTheNextBatchReadsTheNextSheet)
{
    // The engine refuses the read of a sheet that does not feed with no
    // data at all; its status is the read's own, not the next command's.
    for (const int misfeedSheet : {1, 2}) {
        SCOPED_TRACE(misfeedSheet);
        Open(RawColourScan(j82scan::ScanOptions::Source::Duplex));
        j82test::RefillFeeder(device.Engine(), {.first = 1, .count = 3, .lengthMils = 1000},
                              [&](std::size_t i, sim::Sheet& sheet) {
                                  if (static_cast<int>(i) + 1 == misfeedSheet)
                                      sheet.fault.kind = sim::SheetFaultKind::Misfeed;
                              });
        Lock();
        const size_t bpl = WindowBytesPerLine();
        const std::vector<Chunk> chunks = ReadBatch(20 * bpl);
        const Chunk& failed = chunks.back();
        ASSERT_FALSE(failed.ok);
        EXPECT_EQ(failed.result, 78u);
        EXPECT_NE(platform::Utf16ToUtf8(failed.metadata).find("A misfeed has occurred."), std::string::npos)
            << platform::Utf16ToUtf8(failed.metadata);
        EXPECT_EQ(failed.boundary, 6u);
        LineTally before;
        for (size_t i = 0; i + 1 < chunks.size(); ++i) before.Take(chunks[i]);
        EXPECT_EQ(before.Images(), misfeedSheet == 1 ? 0u : 2u);
        EXPECT_TRUE(device.Engine().State().unit.reserved.empty());

        // Nothing of the refused read is left queued: a request and the
        // next batch get their own replies.
        EXPECT_EQ(DriverStatus(), 2u);
        lastBoundary = 6;
        const std::vector<Chunk> next = ReadBatch(20 * bpl);
        ASSERT_TRUE(next.back().ok) << platform::Utf16ToUtf8(next.back().metadata);
        LineTally tally;
        tally.TakeAll(next);
        const int first = misfeedSheet + 1;
        EXPECT_EQ(tally.Lines(first, sim::SheetSide::Front), 200u);
        EXPECT_EQ(tally.Lines(first, sim::SheetSide::Back), 200u);
        EXPECT_EQ(tally.Images(), misfeedSheet == 1 ? 4u : 2u);
        Restart();
    }
}

}  // namespace
}  // namespace pipelinetest
