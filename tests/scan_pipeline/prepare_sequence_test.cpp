// The engine commands that prepare a page, in order, for the first page of
// a batch, a following page and the resumption after a double-feed stop,
// on the simulated J82: second command generation, an engine that reports
// its background raster, ultrasonic sensors, the colour matrix, no
// truncation lengths and no image-processing record. Each sequence is
// written out whole, one command a line, as the engine's log shows it.
#include "driver/scanner_lld.h"
#include "tests/scan_pipeline/command_sequence.h"
#include "tests/scan_pipeline/pipeline_fixture.h"

namespace pipelinetest {
namespace {

using Lines = std::vector<std::string>;

j82scan::ScanOptions Simplex(bool jpeg)
{
    j82scan::ScanOptions options;
    options.source = j82scan::ScanOptions::Source::Simplex;
    options.mode = j82scan::ScanOptions::Mode::Color;
    options.resolution = 200;
    options.jpeg = jpeg;
    return options;
}

sim::Sheet ShortSheet(sim::SheetFault fault = {})
{
    sim::Sheet sheet;
    sheet.lengthMils = 2000;
    sheet.fault = fault;
    return sheet;
}

class PrepareSequence : public PipelineTest {
protected:
    Lines Logged() const { return Describe(CommandsOf(SimLog())); }

    void AllowStopAndContinue()
    {
        WithDriver([](CScannerLLD& driver) {
            driver.Settings()->GetWindowDescription()->OrBits(WindowField::MFDenable, WindowValue::kStopAndContinue);
        });
    }

    // Reads chunks of ten lines until the page ends; false when a call fails.
    bool ReadFirstPage()
    {
        const size_t bpl = WindowBytesPerLine();
        for (int calls = 0; calls < 100; ++calls) {
            const Chunk chunk = Read(10 * bpl);
            if (!chunk.ok) {
                ADD_FAILURE() << "result " << chunk.result;
                return false;
            }
            if (chunk.boundary == 3) return true;
        }
        ADD_FAILURE() << "the page did not end";
        return false;
    }

    static void ExpectSequence(const Lines& actual, const Lines& expected)
    {
        EXPECT_EQ(actual, expected) << "sent:\n" << Joined(actual) << "expected:\n" << Joined(expected);
    }
};

struct FirstPageCase {
    const char* name;
    bool jpeg;
    Lines expected;
};

void PrintTo(const FirstPageCase& c, std::ostream* os) { *os << c.name; }

class FirstPageSequence : public PrepareSequence, public testing::WithParamInterface<FirstPageCase> {};

TEST_P(FirstPageSequence, ChecksTheEngineAndSendsTheWindowWithEveryTable)
{
    Open(Simplex(GetParam().jpeg));
    Feeder().Empty();
    Feeder().Load(ShortSheet());
    Lock();
    ClearLog();
    const Chunk first = Read(0x80000);
    ASSERT_TRUE(first.ok) << first.result;
    ExpectSequence(Before(Logged(), kImageRead), GetParam().expected);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Windows, FirstPageSequence,
    testing::Values(
        FirstPageCase{"Raw",
                      false,
                      {
                          "REQUEST SENSE automatic",    // the unit is ready
                          "GET STATUS media",           // paper in the feeder
                          "READ lamp",                  // the lamp is ready
                          "RESERVE UNIT 2",             // the feeder unit, once a batch
                          "SEND ultrasonic sensors",    // the sensors the settings choose
                          "SET WINDOW",
                          "READ duplex transfer mode",  // how the engine hands out the sides
                          "READ calibration format",    // read and not used
                          "SEND colour matrix",
                          "SEND gamma table 0",
                          "SEND gamma table 1",
                          "SEND gamma table 2",
                          "SEND colour matrix",         // once more after the tables
                          "READ background raster",     // the front
                          "READ background raster",     // the second read, discarded for a simplex window
                          "RESERVE UNIT 0",             // the scan unit; the first image read starts the scan
                      }},
        FirstPageCase{"Jpeg",
                      true,
                      {
                          "REQUEST SENSE automatic",
                          "GET STATUS media",
                          "READ lamp",
                          "RESERVE UNIT 2",
                          "SEND ultrasonic sensors",
                          "SET WINDOW",
                          "SEND JPEG tables",           // the tables of the window's quality
                          "READ duplex transfer mode",
                          "READ calibration format",
                          "SEND colour matrix",
                          "SEND gamma table 0",
                          "SEND gamma table 1",
                          "SEND gamma table 2",
                          "SEND colour matrix",
                          "READ background raster",
                          "READ background raster",
                          "RESERVE UNIT 0",
                      }}),
    [](const testing::TestParamInfo<FirstPageCase>& info) { return info.param.name; });
// clang-format on

// The call that ends the first page prepares the second: after the page
// end, the window again, but neither the lamp, nor the feeder unit, nor
// the gamma tables, nor the background.
TEST_F(PrepareSequence, AFollowingPageGetsItsWindowAgain)
{
    Open(Simplex(false));
    Feeder().Empty();
    Feeder().Load(ShortSheet());
    Feeder().Load(ShortSheet());
    Lock();
    ClearLog();
    ASSERT_TRUE(ReadFirstPage());
    // clang-format off
    ExpectSequence(AfterLast(Logged(), kImageRead), {
        "REQUEST SENSE",     // the last read's end-of-image condition
        "RELEASE UNIT 0",    // the page ends
        "GET STATUS media",  // another sheet follows
        "REQUEST SENSE automatic",
        "GET STATUS media",  // with the page end's status
        "SEND ultrasonic sensors",
        "SET WINDOW",
        "READ duplex transfer mode",
        "READ calibration format",
        "SEND colour matrix",
        "RESERVE UNIT 0",
    });
    // clang-format on
}

struct ResumptionCase {
    const char* name;
    sim::SheetFaultKind fault;
    Lines expected;
};

void PrintTo(const ResumptionCase& c, std::ostream* os) { *os << c.name; }

class ResumptionSequence : public PrepareSequence, public testing::WithParamInterface<ResumptionCase> {};

// The call after the page that stopped on a double feed resumes the batch:
// no readiness wait, the media check, the window with every table as at
// the first page, but neither the lamp nor the background.
TEST_P(ResumptionSequence, SendsEveryTableWithoutTheReadinessWait)
{
    Open(Simplex(false));
    AllowStopAndContinue();
    Feeder().Empty();
    Feeder().Load(ShortSheet({GetParam().fault, sim::SheetSide::Front, 100}));
    Feeder().Load(ShortSheet());
    Lock();
    ASSERT_TRUE(ReadFirstPage());
    ClearLog();
    const Chunk resumed = Read(0x80000);
    ASSERT_TRUE(resumed.ok) << resumed.result;
    ExpectSequence(Before(Logged(), kImageRead), GetParam().expected);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Stops, ResumptionSequence,
    testing::Values(
        // The stop in a read gave both units back.
        ResumptionCase{"DoubleFeedInARead",
                       sim::SheetFaultKind::DoubleFeedInRead,
                       {
                           "GET STATUS media",  // the read's check for a sheet to resume with
                           "GET STATUS media",  // the preparation's own media check
                           "SEND ultrasonic sensors",
                           "SET WINDOW",
                           "READ duplex transfer mode",
                           "READ calibration format",
                           "SEND colour matrix",
                           "SEND gamma table 0",
                           "SEND gamma table 1",
                           "SEND gamma table 2",
                           "SEND colour matrix",
                           "RESERVE UNIT 0",
                       }},
        // The stop at the page end's release leaves the feeder unit to be
        // reserved again.
        ResumptionCase{"DoubleFeedAtTheRelease",
                       sim::SheetFaultKind::DoubleFeedAtRelease,
                       {
                           "GET STATUS media",
                           "GET STATUS media",
                           "RESERVE UNIT 2",
                           "SEND ultrasonic sensors",
                           "SET WINDOW",
                           "READ duplex transfer mode",
                           "READ calibration format",
                           "SEND colour matrix",
                           "SEND gamma table 0",
                           "SEND gamma table 1",
                           "SEND gamma table 2",
                           "SEND colour matrix",
                           "RESERVE UNIT 0",
                       }}),
    [](const testing::TestParamInfo<ResumptionCase>& info) { return info.param.name; });
// clang-format on

}  // namespace
}  // namespace pipelinetest
