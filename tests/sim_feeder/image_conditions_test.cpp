// The lines as the window asks for them, and the sense that ends an image:
// a short transfer, CHECK CONDITION with ASC 0x80 / ASCQ 0x04, the bytes
// delivered, the width in pixels, the lines and the image's bytes.
#include "sim/feeder/side_content.h"
#include "tests/sim_feeder/feeder_fixture.h"

namespace feedertest {
namespace {

// Checks what image reads return for different pixel formats, sheet lengths and segment settings.
// Each test sets an image job, loads sheets, then reads through the FeederTest helpers and
// compares the lines and the closing sense with figures worked out from the job. The feeder keeps
// its place between calls, so a later read goes on where the one before it stopped. The format
// cases run the first test once per pixel kind.
struct FormatCase {
    const char* name;
    sim::LineKind kind;
    std::uint32_t pixels;
    std::uint32_t bytesPerLine;
};

// GoogleTest finds this overload by argument lookup and prints the case's name in a failure
// instead of its raw bytes.
void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.name; }

class LineFormats : public FeederTest, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(LineFormats, LinesHaveTheWindowsLengthAndThePagesPixels)
{
    const FormatCase& c = GetParam();
    feeder.SetImageJob(RawJob(c.kind, c.pixels, 3));
    feeder.LoadTestSheets(1);

    // The request is larger than the largest case's image of 333 bytes, so one read brings all
    // three lines together with the sense that ends them.
    const ImageReadResult r = ReadNew(100000);
    // Fatal on a mismatch, because the subspans below would reach past the data if it were
    // shorter.
    ASSERT_EQ(r.data.size(), 3 * c.bytesPerLine);
    for (std::uint32_t y = 0; y < 3; ++y) {
        const auto line = std::span<const std::uint8_t>(r.data).subspan(y * c.bytesPerLine, c.bytesPerLine);
        EXPECT_EQ(sim::ReadLineTag(line), (sim::LineTag{1, sim::SheetSide::Front, y}));
        // Behind the tag: the test page's pixels in the window's form.
        const std::uint32_t x = c.pixels - 1;
        switch (c.kind) {
        case sim::LineKind::Color:
            for (int ch = 0; ch < 3; ++ch)
                EXPECT_EQ(line[x * 3 + ch], sim::TestPagePixel(sim::SheetSide::Front, x, y, ch));
            break;
        case sim::LineKind::Gray: EXPECT_EQ(line[x], sim::TestPagePixel(sim::SheetSide::Front, x, y, 0)); break;
        case sim::LineKind::LineArt:
            // Line art packs eight pixels to a byte from the top bit down, and a set bit stands
            // for a dark pixel, below 128. The last pixel, x = 99, lies in byte 12 under mask
            // 0x10.
            EXPECT_EQ((line[x / 8] & (0x80 >> (x % 8))) != 0, sim::TestPagePixel(sim::SheetSide::Front, x, y, 0) < 128);
            break;
        }
    }
    ASSERT_TRUE(r.sense);
    EXPECT_EQ(r.sense->width, c.pixels);
    EXPECT_EQ(r.sense->bytes, 3 * c.bytesPerLine);
}

// A line-art line is rounded up to whole bytes: 100 pixels need 12.5, so 13. Colour takes three
// bytes a pixel, 37 * 3 = 111.
INSTANTIATE_TEST_SUITE_P(Kinds, LineFormats,
                         ::testing::Values(FormatCase{"Colour24", sim::LineKind::Color, 37, 111},
                                           FormatCase{"Gray8", sim::LineKind::Gray, 37, 37},
                                           FormatCase{"LineArt1", sim::LineKind::LineArt, 100, 13}),
                         [](const ::testing::TestParamInfo<FormatCase>& info) { return std::string(info.param.name); });

TEST_F(FeederTest, EndOfImageSenseInBothGenerations)
{
    feeder.SetImageJob(RawJob(sim::LineKind::Color, 20, 5));
    feeder.LoadTestSheets(2);

    // An image is 20 * 3 * 5 = 300 bytes, less than the 1000 asked for. This read uses up the
    // first sheet; the classic read gets the second one after its SCAN.
    const ImageReadResult second = ReadNew(1000);
    EXPECT_EQ(ScanClassic().status, 0);
    const ImageReadResult classic = ReadClassic(1000);
    for (const ImageReadResult* r : {&second, &classic}) {
        EXPECT_EQ(r->data.size(), 300u);
        EXPECT_EQ(r->status, 2);
        ASSERT_TRUE(r->sense);
        EXPECT_TRUE(r->sense->ili);
        EXPECT_EQ(r->sense->asc, 0x80);
        EXPECT_EQ(r->sense->ascq, 0x04);
        EXPECT_EQ(r->sense->info, 300u);
        EXPECT_EQ(r->sense->width, 20u);
        EXPECT_EQ(r->sense->lines, 5u);
        EXPECT_EQ(r->sense->bytes, 300u);
    }
}

TEST_F(FeederTest, ReadsOfExactlyTheRestEndTheImageWithoutAnEmptyTransfer)
{
    feeder.SetImageJob(RawJob(sim::LineKind::Gray, 10, 4));
    feeder.LoadTestSheets(1);
    // The image has 4 * 10 = 40 bytes, so this read stops halfway with GOOD. The next one is
    // filled completely and still carries the end-of-image sense.
    const ImageReadResult first = ReadNew(20);
    EXPECT_EQ(first.status, 0);
    const ImageReadResult last = ReadNew(20);
    EXPECT_EQ(TagNames(last.data, 10), (std::vector<std::string>{"F2", "F3"}));
    EXPECT_EQ(last.Ascq(), 0x04);
    EXPECT_EQ(last.sense->info, 20u);
}

TEST_F(FeederTest, AShortSheetEndsItsImageAtItsLength)
{
    sim::ImageJob job = RawJob(sim::LineKind::Gray, 10, 50, sim::SideSelection::Duplex, 0);
    job.yRes = 100;
    feeder.SetImageJob(job);
    sim::Sheet sheet;
    sheet.lengthMils = 30;  // 3 lines at 100 dpi
    feeder.Load(sheet);

    // The job asks for 50 lines, yet each side stops after the sheet's 3, giving one read of 30
    // bytes for the front and one for the back.
    const auto reads = ReadPage(1000);
    ASSERT_EQ(reads.size(), 2u);
    for (const auto& r : reads) {
        EXPECT_EQ(r.data.size(), 30u);
        ASSERT_TRUE(r.sense);
        EXPECT_EQ(r.sense->lines, 3u);
    }
    EXPECT_EQ(TagNames(reads[1].data, 10), (std::vector<std::string>{"B0", "B1", "B2"}));
}

TEST_F(FeederTest, RestartSegmentsReportTheirLinesAndTheLastSegmentEndsTheImage)
{
    sim::ImageJob job = RawJob(sim::LineKind::Gray, 8, 10, sim::SideSelection::Front, sim::kTransferRestart);
    job.segmentLines = 4;
    feeder.SetImageJob(job);
    feeder.LoadTestSheets(1);

    // Ten lines in segments of 4 split into 4, 4 and 2. Each read asks for 1000 bytes but stops at
    // its segment's end, after 32, 32 and 16 bytes.
    const auto reads = ReadPage(1000);
    ASSERT_EQ(reads.size(), 3u);
    const std::uint32_t lines[] = {4, 4, 2};
    const std::uint8_t ascq[] = {0x22, 0x22, 0x04};
    for (std::size_t i = 0; i < 3; ++i) {
        ASSERT_TRUE(reads[i].sense);
        EXPECT_EQ(reads[i].sense->ascq, ascq[i]);
        EXPECT_EQ(reads[i].sense->lines, lines[i]);
        EXPECT_EQ(reads[i].sense->info, lines[i] * 8);
        EXPECT_EQ(reads[i].sense->width, 8u);
    }
}

}  // namespace
}  // namespace feedertest
