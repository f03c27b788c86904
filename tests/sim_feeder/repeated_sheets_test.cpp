// Sheets that share one content: the engine keeps the images it made of it
// and hands the same bytes over for every sheet, but only while the job they
// were made for holds; a changed job makes them again.
#include "sim/feeder/side_content.h"
#include "sim/image/jpeg_side_image.h"
#include "tests/sim_feeder/feeder_fixture.h"

namespace feedertest {
namespace {

sim::ImageJob ColourJpegJob()
{
    sim::ImageJob job = RawJob(sim::LineKind::Color, 96, 40);
    job.jpeg = true;
    job.sampling = sim::JpegSampling::Yuv420;
    return job;
}

Bytes PageBytes(const std::vector<ImageReadResult>& reads)
{
    Bytes page;
    for (const auto& r : reads) page.insert(page.end(), r.data.begin(), r.data.end());
    return page;
}

class RepeatedSheets : public FeederTest {
protected:
    Bytes NextPage() { return PageBytes(ReadPage(1 << 16)); }
};

TEST_F(RepeatedSheets, EverySheetCarriesTheFirstSheetsImageAndAChangedJobMakesItAgain)
{
    sim::ImageJob job = ColourJpegJob();
    feeder.SetImageJob(job);
    EXPECT_EQ(feeder.LoadRepeatedTestSheets(3), 1u);

    const Bytes first = NextPage();
    ASSERT_FALSE(first.empty());
    const auto made = sim::JpegSideImage(*sim::TestPage(1, sim::SheetSide::Front), job, 40, false,
                                         sim::JpegFraming::ScanData, sim::ExifVariant{});
    ASSERT_TRUE(made);
    EXPECT_EQ(first, made->bytes);
    EXPECT_EQ(NextPage(), first);

    // Other tables: the kept image no longer fits the job.
    job.tables.fill(7);
    feeder.SetImageJob(job);
    const Bytes third = NextPage();
    const auto remade = sim::JpegSideImage(*sim::TestPage(1, sim::SheetSide::Front), job, 40, false,
                                           sim::JpegFraming::ScanData, sim::ExifVariant{});
    ASSERT_TRUE(remade);
    EXPECT_NE(third, first);
    EXPECT_EQ(third, remade->bytes);
}

TEST_F(RepeatedSheets, SheetsOfTheirOwnContentAreNotTakenForEachOther)
{
    feeder.SetImageJob(RawJob(sim::LineKind::Gray, 64, 8));
    feeder.LoadTestSheets(2);
    const Bytes first = NextPage();
    const Bytes second = NextPage();
    ASSERT_EQ(first.size(), second.size());
    EXPECT_NE(first, second);
    const auto tag = sim::ReadLineTag(Bytes(second.begin(), second.begin() + 64));
    ASSERT_TRUE(tag);
    EXPECT_EQ(tag->sheet, 2u);
}

}  // namespace
}  // namespace feedertest
