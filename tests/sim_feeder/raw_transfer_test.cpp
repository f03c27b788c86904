// Raw lines of a sheet come in the side order of the transfer mode, every
// line tagged with its sheet, side and line, and each image ends with the
// read that delivers its last line.
#include "tests/sim_feeder/feeder_fixture.h"

namespace feedertest {
namespace {

using sim::SideSelection;

// Checks the order in which raw lines leave the feeder and when reads are refused. Each order case
// holds a job's side, mode, block and segment settings with the reads they should produce, and one
// parameterized test plays it against a freshly loaded feeder. The tests after it follow whole
// sheets: feeding until the feeder is empty, the SCAN that classic reads need, and a read with no
// image job set.
struct OrderCase {
    const char* name;
    SideSelection sides;
    std::uint8_t mode;
    std::uint16_t blockLines;
    std::uint32_t segmentLines;
    // Per read: the tags of its lines, then the qualifier it ended with (0: GOOD).
    std::vector<std::pair<std::vector<std::string>, std::uint8_t>> reads;
};

void PrintTo(const OrderCase& c, std::ostream* os) { *os << c.name; }

// Runs the ordering test once per case, each time with a new fixture and so a new feeder.
class RawTransferOrder : public FeederTest, public ::testing::WithParamInterface<OrderCase> {};

TEST_P(RawTransferOrder, LinesComeInTheSideOrderOfTheMode)
{
    const OrderCase& c = GetParam();
    sim::ImageJob job = RawJob(sim::LineKind::Gray, 16, 4, c.sides, c.mode);
    job.blockLines = c.blockLines;
    job.segmentLines = c.segmentLines;
    feeder.SetImageJob(job);
    feeder.LoadTestSheets(2);

    // A line is 16 bytes, so a read has room for three of the four lines per side. That uneven cut
    // shows whether a read stops at a side's end or runs on into the other side.
    const auto reads = ReadPage(3 * 16);
    ASSERT_EQ(reads.size(), c.reads.size());
    for (std::size_t i = 0; i < reads.size(); ++i) {
        SCOPED_TRACE("read " + std::to_string(i));
        EXPECT_EQ(TagNames(reads[i].data, 16), c.reads[i].first);
        EXPECT_EQ(reads[i].Ascq(), c.reads[i].second);
        // Only a read that ended in CHECK CONDITION has sense; its information field then counts
        // the bytes delivered.
        if (reads[i].sense) {
            EXPECT_EQ(reads[i].sense->info, reads[i].data.size());
        }
    }
    // One page uses up one sheet, also when both of its sides were sent, and leaves the second one
    // waiting.
    EXPECT_EQ(feeder.PagesDone(), 1u);
    EXPECT_EQ(feeder.SheetsLeft(), 1u);
}

constexpr std::uint8_t kEnd = 0x04;
constexpr std::uint8_t kBoundary = 0x22;

// In mode 3 blocks of two lines make one stream, F0 F1 B0 B1 F2 F3 B2 B3, cut every three lines
// with a single end. Mode 6 stops at two-line segments although three lines would fit. The
// remaining duplex modes end each side with its own sense.
INSTANTIATE_TEST_SUITE_P(
    Modes, RawTransferOrder,
    ::testing::Values(
        OrderCase{"SimplexFront", SideSelection::Front, 0, 1, 64, {{{"F0", "F1", "F2"}, 0}, {{"F3"}, kEnd}}},
        OrderCase{"SimplexBack", SideSelection::Back, 0, 1, 64, {{{"B0", "B1", "B2"}, 0}, {{"B3"}, kEnd}}},
        OrderCase{"AlternateMode0",
                  SideSelection::Duplex,
                  0,
                  1,
                  64,
                  {{{"F0", "F1", "F2"}, 0}, {{"B0", "B1", "B2"}, 0}, {{"F3"}, kEnd}, {{"B3"}, kEnd}}},
        OrderCase{"AlternateMode7",
                  SideSelection::Duplex,
                  7,
                  1,
                  64,
                  {{{"F0", "F1", "F2"}, 0}, {{"B0", "B1", "B2"}, 0}, {{"F3"}, kEnd}, {{"B3"}, kEnd}}},
        OrderCase{"SequentialMode5",
                  SideSelection::Duplex,
                  5,
                  1,
                  64,
                  {{{"F0", "F1", "F2"}, 0}, {{"F3"}, kEnd}, {{"B0", "B1", "B2"}, 0}, {{"B3"}, kEnd}}},
        OrderCase{"BlockInterleavedMode3",
                  SideSelection::Duplex,
                  3,
                  2,
                  64,
                  {{{"F0", "F1", "B0"}, 0}, {{"B1", "F2", "F3"}, 0}, {{"B2", "B3"}, kEnd}}},
        OrderCase{"RestartMode6",
                  SideSelection::Duplex,
                  6,
                  1,
                  2,
                  {{{"F0", "F1"}, kBoundary}, {{"B0", "B1"}, kBoundary}, {{"F2", "F3"}, kEnd}, {{"B2", "B3"}, kEnd}}}),
    [](const ::testing::TestParamInfo<OrderCase>& info) { return std::string(info.param.name); });

TEST_F(FeederTest, SheetsFeedInLoadOrderAndAnEmptyFeederEndsTheBatch)
{
    feeder.SetImageJob(RawJob(sim::LineKind::Gray, 16, 2));
    feeder.LoadTestSheets(2);
    EXPECT_EQ(feeder.MediaStatus(), 0x01);
    // Sheet numbers in the tags count from 1 in load order, so the loop variable is also the
    // expected tag.
    for (std::uint16_t sheet = 1; sheet <= 2; ++sheet) {
        const ImageReadResult r = ReadNew(2 * 16);
        ASSERT_EQ(r.data.size(), 32u);
        EXPECT_EQ(sim::ReadLineTag(std::span(r.data).first(16)), (sim::LineTag{sheet, sim::SheetSide::Front, 0}));
        EXPECT_EQ(r.Ascq(), 0x04);
    }
    EXPECT_EQ(feeder.MediaStatus(), 0x00);
    // With no sheet left the read delivers no data and reports not ready with 0x80 / 0x03, which
    // tells the end of a batch from the end of an image.
    const ImageReadResult empty = ReadNew(32);
    EXPECT_TRUE(empty.data.empty());
    ASSERT_TRUE(empty.sense);
    EXPECT_EQ(empty.sense->key, sim::kSenseNotReady);
    EXPECT_EQ(empty.sense->asc, 0x80);
    EXPECT_EQ(empty.sense->ascq, 0x03);
}

TEST_F(FeederTest, ClassicReadsNeedAScanForEveryPage)
{
    feeder.SetImageJob(RawJob(sim::LineKind::Gray, 16, 2));
    feeder.LoadTestSheets(2);

    // No SCAN has been sent yet, so the read fails with ASC 0x2C, a command sequence error, and
    // draws no sheet.
    const ImageReadResult early = ReadClassic(32);
    ASSERT_TRUE(early.sense);
    EXPECT_EQ(early.sense->asc, 0x2C);
    EXPECT_EQ(feeder.SheetsLeft(), 2u);

    EXPECT_EQ(ScanClassic().status, 0);
    const ImageReadResult page = ReadClassic(100);
    EXPECT_EQ(TagNames(page.data, 16), (std::vector<std::string>{"F0", "F1"}));
    ASSERT_TRUE(page.sense);
    EXPECT_EQ(page.sense->ascq, 0x04);
    EXPECT_EQ(page.sense->info, 32u);

    // The second sheet is still loaded, but the SCAN covered one page only, so the read is refused
    // again until the next SCAN.
    const ImageReadResult after = ReadClassic(32);
    ASSERT_TRUE(after.sense);
    EXPECT_EQ(after.sense->asc, 0x2C);
    EXPECT_EQ(ScanClassic().status, 0);
    EXPECT_EQ(ReadClassic(32).data.size(), 32u);
}

TEST_F(FeederTest, ReadWithoutAWindowIsRefused)
{
    feeder.LoadTestSheets(1);
    // No image job was set, so the read is an illegal request, and the sheet stays in the feeder.
    const ImageReadResult r = ReadNew(32);
    ASSERT_TRUE(r.sense);
    EXPECT_EQ(r.sense->key, sim::kSenseIllegalRequest);
    EXPECT_EQ(feeder.SheetsLeft(), 1u);
}

}  // namespace
}  // namespace feedertest
