// Faults of the feeder: double feed during a read and at RELEASE UNIT, jam,
// misfeed, blank page, a sheet held at the feed until the test lets it go,
// and the media status and lamp the engine shows.
#include <atomic>
#include <thread>

#include "tests/sim_feeder/feeder_fixture.h"

namespace feedertest {
namespace {

using sim::SheetFaultKind;
using sim::SheetSide;

struct ReadFaultCase {
    const char* name;
    SheetFaultKind kind;
    SheetSide side;
    std::uint8_t ascq;
    // Tags of the data sent with the failing read.
    std::vector<std::string> sent;
};

// Found by gtest through the namespace of its argument, so a failing case is shown by name.
void PrintTo(const ReadFaultCase& c, std::ostream* os) { *os << c.name; }

// FeederTest is already a gtest fixture, so only the parameter interface is added to it.
class ReadFaults : public FeederTest, public ::testing::WithParamInterface<ReadFaultCase> {};

TEST_P(ReadFaults, TheReadReachingTheFaultSendsTheLinesBeforeItAndTheSheetLeaves)
{
    const ReadFaultCase& c = GetParam();
    feeder.SetImageJob(RawJob(sim::LineKind::Gray, 16, 6, sim::SideSelection::Duplex, sim::kTransferAlternate));
    feeder.LoadTestSheets(2);
    ASSERT_TRUE(feeder.ArmFault(0, sim::SheetFault{c.kind, c.side, 4}));

    ImageReadResult failed;
    for (int i = 0; i < 4 && (failed.Ascq() == 0 || failed.Ascq() == 0x04); ++i) failed = ReadNew(3 * 16);
    ASSERT_EQ(failed.status, 2);
    ASSERT_TRUE(failed.sense);
    EXPECT_EQ(failed.sense->key, sim::kSenseMediumError);
    EXPECT_EQ(failed.sense->asc, 0x80);
    EXPECT_EQ(failed.sense->ascq, c.ascq);
    EXPECT_EQ(TagNames(failed.data, 16), c.sent);
    EXPECT_FALSE(feeder.PageInProgress());

    // The next read feeds the next sheet from its first line.
    const ImageReadResult next = ReadNew(16);
    // Sheet tags count from 1 while ArmFault counts from 0, so tag 2 is the sheet after the faulty
    // one. For a fault on the front this also shows that the back of that sheet is skipped.
    EXPECT_EQ(sim::ReadLineTag(next.data), (sim::LineTag{2, SheetSide::Front, 0}));
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, ReadFaults,
    ::testing::Values(
        ReadFaultCase{"DoubleFeedOnTheFront", SheetFaultKind::DoubleFeedInRead, SheetSide::Front, 0x05, {"F3"}},
        ReadFaultCase{"DoubleFeedOnTheBack", SheetFaultKind::DoubleFeedInRead, SheetSide::Back, 0x05, {"B3"}},
        ReadFaultCase{"JamOnTheFront", SheetFaultKind::Jam, SheetSide::Front, 0x01, {"F3"}}),
    [](const ::testing::TestParamInfo<ReadFaultCase>& info) { return std::string(info.param.name); });

// The page itself reads normally and ends with 0x04; the double feed appears only when unit 0 is
// released. Releasing unit 2 first must not use the fault up, and the second release of unit 0
// succeeds because the fault is reported once.
TEST_F(FeederTest, DoubleFeedAtReleaseFailsTheReleaseAfterItsPageOnce)
{
    feeder.SetImageJob(RawJob(sim::LineKind::Gray, 16, 2));
    feeder.LoadTestSheets(2);
    ASSERT_TRUE(feeder.ArmFault(0, sim::SheetFault{SheetFaultKind::DoubleFeedAtRelease}));

    EXPECT_EQ(ReadPage(1000).back().Ascq(), 0x04);
    EXPECT_EQ(ReleaseUnitNew(2).status, 0);  // another unit: no feeder condition
    const ImageReadResult release = ReleaseUnitNew(0);
    ASSERT_TRUE(release.sense);
    EXPECT_EQ(release.sense->asc, 0x80);
    EXPECT_EQ(release.sense->ascq, 0x05);
    EXPECT_EQ(ReleaseUnitNew(0).status, 0);

    // The next sheet reads whole and releases cleanly.
    EXPECT_EQ(ReadPage(1000).back().Ascq(), 0x04);
    EXPECT_EQ(ReleaseUnitNew(0).status, 0);
}

TEST_F(FeederTest, ReleaseInTheMiddleOfAPageEjectsTheSheet)
{
    feeder.SetImageJob(RawJob(sim::LineKind::Gray, 16, 8));
    feeder.LoadTestSheets(2);
    EXPECT_EQ(ReadNew(16).status, 0);
    EXPECT_EQ(ReleaseUnitNew(0).status, 0);
    EXPECT_EQ(sim::ReadLineTag(ReadNew(16).data), (sim::LineTag{2, SheetSide::Front, 0}));
}

// The same course as the test before, but with unit 1 in the release command, which cancels.
TEST_F(FeederTest, ACancelInTheMiddleOfAPageEjectsTheSheet)
{
    feeder.SetImageJob(RawJob(sim::LineKind::Gray, 16, 8));
    feeder.LoadTestSheets(2);
    EXPECT_EQ(ReadNew(16).status, 0);
    EXPECT_EQ(ReleaseUnitNew(1).status, 0);
    EXPECT_EQ(sim::ReadLineTag(ReadNew(16).data), (sim::LineTag{2, SheetSide::Front, 0}));
}

TEST_F(FeederTest, MisfeedFailsTheScanStartAndTakesTheSheetOut)
{
    feeder.SetImageJob(RawJob(sim::LineKind::Gray, 16, 2));
    feeder.LoadTestSheets(2);
    ASSERT_TRUE(feeder.ArmFault(0, sim::SheetFault{SheetFaultKind::Misfeed}));

    const ImageReadResult misfeed = ReadNew(32);
    EXPECT_TRUE(misfeed.data.empty());
    ASSERT_TRUE(misfeed.sense);
    EXPECT_EQ(misfeed.sense->ascq, 0x1D);
    EXPECT_EQ(feeder.SheetsLeft(), 1u);

    // Classic: SCAN itself reports it.
    ASSERT_TRUE(feeder.ArmFault(0, sim::SheetFault{SheetFaultKind::Misfeed}));
    const ImageReadResult scan = ScanClassic();
    ASSERT_TRUE(scan.sense);
    EXPECT_EQ(scan.sense->ascq, 0x1D);
    EXPECT_EQ(feeder.SheetsLeft(), 0u);
}

TEST_F(FeederTest, BlankSideEndsWithTheBlankPageSenseAndTheOtherSideFollows)
{
    feeder.SetImageJob(RawJob(sim::LineKind::Gray, 16, 4, sim::SideSelection::Duplex, sim::kTransferAlternate));
    sim::Sheet sheet;
    sheet.frontBlank = true;
    feeder.Load(sheet);

    // Asks for two of the front's four lines. The sense arrives with these 32 bytes and ends the
    // side at once, so the next read starts at B0 and not at the front's third line.
    const ImageReadResult blank = ReadNew(2 * 16);
    ASSERT_TRUE(blank.sense);
    EXPECT_EQ(blank.sense->key, sim::kSenseMediumError);
    EXPECT_TRUE(blank.sense->ili);
    EXPECT_EQ(blank.sense->asc, 0x80);
    EXPECT_EQ(blank.sense->ascq, 0x21);
    EXPECT_EQ(blank.sense->info, 32u);
    EXPECT_EQ(blank.data, Bytes(32, 0xFF));  // white, untagged

    const auto back = ReadPage(1000);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(TagNames(back[0].data, 16), (std::vector<std::string>{"B0", "B1", "B2", "B3"}));
    EXPECT_EQ(back[0].Ascq(), 0x04);
    EXPECT_EQ(feeder.PagesDone(), 1u);
}

// The test holds the second sheet at the feed: the read that feeds it waits
// with its data until the test lets it go, then completes with its status as
// any read does; the page and the next sheet follow as usual.
TEST_F(FeederTest, ASheetHeldAtTheFeedSendsNothingUntilLetGoAndThenReadsOnAsUsual)
{
    feeder.SetImageJob(RawJob(sim::LineKind::Gray, 16, 2));
    feeder.LoadTestSheets(3);
    ASSERT_TRUE(feeder.ArmFault(1, sim::SheetFault{SheetFaultKind::HeldAtFeed}));
    EXPECT_EQ(ReadPage(1000).back().Ascq(), 0x04);
    EXPECT_EQ(served.device.DelayedRequestCount(), 0u);

    ImageReadResult first;
    std::atomic<bool> returned{false};
    // ReadNew blocks while the sheet is held, so it needs a thread of its own. Until the join the
    // checks are EXPECT and not ASSERT: an early return would destroy a joinable std::thread,
    // which ends the program. The flag is atomic because it is read while the thread runs; first
    // is read only after the join.
    std::thread reader([&] {
        first = ReadNew(16);
        returned = true;
    });
    EXPECT_TRUE(served.device.WaitForPendingRequests(1, simtest::kQuickMs));
    EXPECT_EQ(served.device.DelayedRequestCount(), 1u);
    // Gives a read that is wrongly let through time to return before the flag is checked.
    std::this_thread::sleep_for(std::chrono::milliseconds(simtest::kStallMs));
    EXPECT_FALSE(returned.load());
    EXPECT_TRUE(feeder.PageInProgress());
    EXPECT_EQ(served.device.ReleaseDelayed(), 1u);
    reader.join();
    EXPECT_EQ(first.status, 0);
    EXPECT_EQ(sim::ReadLineTag(first.data), (sim::LineTag{2, SheetSide::Front, 0}));

    const auto rest = ReadPage(1000);
    // The held read took F0 of the two lines, so only F1 is left.
    EXPECT_EQ(TagNames(rest.back().data, 16), (std::vector<std::string>{"F1"}));
    EXPECT_EQ(rest.back().Ascq(), 0x04);
    // The next sheet is not held.
    EXPECT_EQ(sim::ReadLineTag(ReadNew(16).data), (sim::LineTag{3, SheetSide::Front, 0}));
    EXPECT_EQ(served.device.DelayedRequestCount(), 0u);
}

TEST_F(FeederTest, AnUnplugEndsTheReadOfASheetHeldAtTheFeed)
{
    feeder.SetImageJob(RawJob(sim::LineKind::Gray, 16, 2));
    feeder.LoadTestSheets(1);
    ASSERT_TRUE(feeder.ArmFault(0, sim::SheetFault{SheetFaultKind::HeldAtFeed}));
    ImageReadResult first;
    std::thread reader([&] { first = ReadNew(16); });
    // The unplug must find the read already waiting at the device, otherwise the test would
    // exercise a read begun after it.
    EXPECT_TRUE(served.device.WaitForPendingRequests(1, simtest::kQuickMs));
    served.device.Unplug();
    reader.join();
    // The read failed (1167) and no status came.
    EXPECT_TRUE(first.data.empty());
    // 0xFF is what stays when no status byte was received. As it is not 2, Finish asks for no
    // sense on the unplugged device.
    EXPECT_EQ(first.status, 0xFF);
    EXPECT_EQ(served.device.DelayedRequestCount(), 0u);
    EXPECT_EQ(served.device.ReleaseDelayed(), 0u);
}

TEST_F(FeederTest, MediaStatusShowsPaperAndTheSpecialSheetPath)
{
    EXPECT_EQ(feeder.MediaStatus(), 0x00);
    sim::Sheet front;
    front.path = sim::SheetPath::FrontPath;
    sim::Sheet rear;
    rear.path = sim::SheetPath::RearPath;
    feeder.Load(front);
    feeder.Load(rear);
    feeder.LoadTestSheets(1);
    feeder.SetImageJob(RawJob(sim::LineKind::Gray, 16, 1));
    // The status before each read: front path, rear path, ordinary sheet, empty feeder. Each sheet
    // has a single line of 16 bytes, so one read uses it up and the next status belongs to the
    // following sheet. The fourth read finds no sheet and its result is ignored.
    const std::uint8_t expected[] = {0x21, 0x11, 0x01, 0x00};
    for (std::uint8_t status : expected) {
        EXPECT_EQ(feeder.MediaStatus(), status);
        ReadNew(16);
    }
    feeder.SetLampStatus(2);
    EXPECT_EQ(feeder.LampStatus(), 2);
}

}  // namespace
}  // namespace feedertest
