// The batch as the client says it: one line a side as it ends and one a
// page, on both roads and in both formats, with the resolution across and
// down on the page's line where they differ.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <sstream>

#include "platform/base/system_root.h"
#include "sim/installed_device.h"
#include "tests/common/feeder/feeder_sheets.h"
#include "tests/scan_client/client_program.h"
#include "tools/j82-scan/batch_progress.h"
#include "tools/j82-scan/image_files.h"

namespace scanclienttest::progress {
namespace {

// Keeps only the lines that begin with "page ", in their order, so other messages on standard
// error do not disturb the comparison. Searching backwards from position 0 can match only at the
// start of the line.
std::vector<std::string> PageLines(const std::string& errors)
{
    std::vector<std::string> lines;
    std::istringstream in(errors);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("page ", 0) == 0) lines.push_back(line);
    }
    return lines;
}

class BatchProgressOfTheClient : public testing::Test {
protected:
    // The HAL must be installed as well, since half of the runs below take the hal road.
    void SetUp() override
    {
        ASSERT_EQ(device.Status(), 0u);
        ASSERT_EQ(InstallHal(), 0);
    }
    // Lengths are in thousandths of an inch, so each sheet is half an inch long.
    void LoadSheets(int count)
    {
        j82test::RefillFeeder(device.Engine(), {.count = static_cast<std::size_t>(count), .lengthMils = 500});
    }
    sim::InstalledDevice device;
};

// Two duplex sheets give six lines a run: front, back and page end for each. Comparing whole
// vectors catches a missing line, a repeated one and a wrong order alike.
TEST_F(BatchProgressOfTheClient, EverySideAndEveryPageIsSaidOnceOnBothRoadsInBothFormats)
{
    struct Case {
        const char* road;
        const char* format;
        const char* mode;
        const char* resolution;
        const char* note;  // on each page's line
    };
    const char* squashed =
        " (300 x 200 dpi: the PNM files hold no density and look squashed unless scaled to "
        "200/300 of their width)";
    // Asking for 200 gives 300 across and 200 down, so those runs expect a note. Asking for 300
    // gives the same both ways and expects none.
    const Case cases[] = {
        {"driver", "jpeg", "color", "200", " (300 x 200 dpi, as the JPEG files say)"},
        {"driver", "raw", "gray", "200", squashed},
        {"hal", "jpeg", "gray", "200", " (300 x 200 dpi, as the JPEG files say)"},
        {"hal", "raw", "gray", "200", squashed},
        {"hal", "raw", "color", "300", ""},
        {"driver", "raw", "lineart", "200", squashed},
    };
    for (const Case& c : cases) {
        const std::string name = std::string(c.road) + "-" + c.format + "-" + c.mode + "-" + c.resolution;
        SCOPED_TRACE(name);
        // The feeder is filled anew for each run, as the run before has scanned its sheets.
        LoadSheets(2);
        const std::string folder = platform::SystemRoot() + "/" + name;
        // The client refuses an output folder that does not exist, so it is made first. The name
        // joins all four options, which keeps the files of the runs apart.
        mkdir(folder.c_str(), 0700);
        const ClientRun run = RunClient({"scan", "--road", c.road, "--source", "duplex", "--format", c.format, "--mode",
                                         c.mode, "--resolution", c.resolution, "--out", folder});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const std::vector<std::string> expected = {
            "page 1 Front done", "page 1 Back done", std::string("page 1 done") + c.note,
            "page 2 Front done", "page 2 Back done", std::string("page 2 done") + c.note,
        };
        EXPECT_EQ(PageLines(run.err), expected) << run.err;
    }
}

// The third argument says that PNM files were written and the fourth that JPEG files were. A
// resolution of 0 across gives no note, although it differs from the one down.
TEST(ResolutionNote, SaysWhatTheFilesHoldOnlyWhereAcrossAndDownDiffer)
{
    EXPECT_EQ(j82scan::ResolutionNote(300, 300, true, true), "");
    EXPECT_EQ(j82scan::ResolutionNote(0, 200, true, false), "");
    EXPECT_EQ(j82scan::ResolutionNote(300, 200, false, true), " (300 x 200 dpi, as the JPEG files say)");
    EXPECT_EQ(j82scan::ResolutionNote(300, 200, true, true),
              " (300 x 200 dpi: the JPEG files say so; the PNM files hold no density and look squashed unless "
              "scaled to 200/300 of their width)");
}

TEST(BatchFileNames, AreKnownForAnyPageAndEitherSide)
{
    struct Case {
        const char* pattern;
        const char* name;
        // When true, the pattern has no extension of its own and the name must add an image
        // extension to it; when false, the pattern must match the whole name.
        bool byFormat;
        bool ofTheBatch;
    };
    // %03d sets a minimum width, so page 1234 still matches, but at least one digit is needed.
    // Text after the match, as in ".jpg.old", rules a name out.
    const Case cases[] = {
        {"page-%03d-%s", "page-001-front.jpg", true, true}, {"page-%03d-%s", "page-1234-back.pgm", true, true},
        {"page-%03d-%s", "page-001-front", true, false},  // no image extension
        {"page-%03d-%s", "page-001-side.jpg", true, false}, {"page-%03d-%s", "page--front.jpg", true, false},
        {"page-%03d-%s", "notes.txt", true, false},         {"%d-%s.jpg", "12-back.jpg", false, true},
        {"%d-%s.jpg", "12-back.jpg.old", false, false},     {"scan-%5d-%s", "scan-    7-front", false, true},
        {"100%%-%s-%d", "100%-front-3", false, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(j82scan::IsBatchFileName(c.pattern, c.name, c.byFormat), c.ofTheBatch) << c.pattern << " " << c.name;
    }
}

}  // namespace
}  // namespace scanclienttest::progress
