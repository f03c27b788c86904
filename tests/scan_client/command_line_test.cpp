// What the example client says first and how it ends for each kind of
// command line: a table of command lines, exit codes and the first line
// said; each command's help; what a scanner offers in scan's help and in a
// refusal; the files of a batch that are already there; a file that is no
// firmware image; and the scanner's information laid out a line an element.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "platform/base/system_root.h"
#include "sim/engine/feeder_control.h"
#include "sim/installed_device.h"
#include "tests/scan_client/client_program.h"
#include "tools/j82-scan/xml_indent.h"

namespace scanclienttest::commandline {
namespace {

// Runs the client with one command line after another and checks its exit code and what it says on
// each stream. The plain tests count on no scanner being installed, and some of the expected words
// say so. Those built on the fixture first install a simulated J82, whose feeder this process
// loads and counts while the client scans from it. Expectations go from loose to strict: a first
// line by its beginning, a help text by the parts it must hold, and a failure message sometimes to
// the last character.
bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Without a newline find gives npos and substr then returns the whole text, so a single unfinished
// line and an empty text both work.
std::string FirstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

// The newline that ends the text adds no empty line at the end, while an empty line in the middle
// is kept: "a\n\nb\n" gives "a", "" and "b". The count of two in ExpectCases rests on this.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The folder lies directly under the system root. The result of mkdir is not looked at, so a name
// used before gives back the same folder with whatever it holds.
std::string MakeFolder(const std::string& name)
{
    const std::string folder = platform::SystemRoot() + "/" + name;
    mkdir(folder.c_str(), 0700);
    return folder;
}

struct CommandLineCase {
    std::vector<std::string> args;
    // The value 2, a refused command line, also turns on the checks of the help pointer and of the
    // silent standard output in ExpectCases.
    int exitCode;
    bool onStandardOutput;  // where the first line is said
    std::string firstLine;  // what it begins with
};

// An EXPECT that fails lets the table go on, but the ASSERT on the line count returns from here
// and leaves the remaining cases unrun.
void ExpectCases(const std::vector<CommandLineCase>& cases)
{
    for (const CommandLineCase& c : cases) {
        std::string line;
        for (const std::string& a : c.args) line += " " + a;
        // Puts the command line into the message of each failure in this pass of the loop; the
        // table's cases would otherwise look alike.
        SCOPED_TRACE("j82-scan" + line);
        const ClientRun run = RunClient(c.args);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
        const std::string said = FirstLine(c.onStandardOutput ? run.out : run.err);
        // What was said is cut to the length of the expected text, so a case may stop early:
        // "j82-scan: scan takes no --colour" passes whatever follows it. A shorter answer stays
        // shorter and fails.
        EXPECT_EQ(said.substr(0, c.firstLine.size()), c.firstLine) << (c.onStandardOutput ? run.out : run.err);
        if (c.exitCode == 2) {
            // The one thing, then where the help is; never the whole usage.
            const std::vector<std::string> lines = Lines(run.err);
            // Has to be fatal, because the next check reads lines[1].
            ASSERT_EQ(lines.size(), 2u) << run.err;
            EXPECT_TRUE(Contains(lines[1], "--help")) << run.err;
            EXPECT_TRUE(run.out.empty()) << run.out;
        }
    }
}

TEST(ClientCommandLine, EachKindOfMistakeIsSaidFirstAndPointsToTheHelp)
{
    const std::string out = MakeFolder("out");
    // Two refusals quote this list word for word, so a new command or another order in the client
    // has to be followed here.
    const std::string commands = "list, info, counters, scan, calibrate, reset-counter, update-firmware, watch-buttons";
    // Some rows fix which rule wins. In "--out --mode gray" the second option is not swallowed as
    // a folder. With "--mode sepia -h" the help comes out and the bad mode is not mentioned, and
    // -h is accepted although -o is refused as a short option.
    ExpectCases({
        {{}, 2, false, "j82-scan: no command given; the commands are " + commands},
        {{"scna"}, 2, false, "j82-scan: no command scna; the commands are " + commands},
        {{"--out", out, "scan"}, 2, false, "j82-scan: --out comes before any command"},
        {{"scan", "--out"}, 2, false, "j82-scan: --out needs a value: --out FOLDER"},
        {{"scan", "--out", "--mode", "gray"}, 2, false, "j82-scan: --out needs a value: --out FOLDER"},
        {{"scan", "-o", out},
         2,
         false,
         "j82-scan: -o is not an option: j82-scan takes only long options, such as --out FOLDER or --overwrite"},
        {{"scan", "--out=" + out},
         2,
         false,
         "j82-scan: --out=" + out + ": the value follows the option after a space, as --out " + out},
        {{"scan", "--overwrite=yes"}, 2, false, "j82-scan: --overwrite=yes: the value follows the option"},
        {{"scan", "--out", out, "extra"}, 2, false, "j82-scan: an extra argument extra: scan takes only options"},
        {{"scan", "--mode", "gray", "--mode", "color"}, 2, false, "j82-scan: --mode is given twice"},
        {{"scan", "--colour"}, 2, false, "j82-scan: scan takes no --colour"},
        {{"list", "--device", "x"}, 2, false, "j82-scan: list takes no --device"},
        {{"scan", "--batch", "sub/%d-%s", "--out", out},
         2,
         false,
         "j82-scan: --batch is a file name and may not hold a folder; give the folder as --out"},
        {{"scan", "--batch", "%d.jpg", "--out", out}, 2, false, "j82-scan: --batch takes one %d for the page"},
        {{"reset-counter"}, 2, false, "j82-scan: reset-counter needs --counter NAME"},
        // Help, on standard output.
        {{"--help"}, 0, true, "usage: j82-scan COMMAND [OPTIONS]"},
        {{"help"}, 0, true, "usage: j82-scan COMMAND [OPTIONS]"},
        {{"scan", "--help"}, 0, true, "usage: j82-scan scan [--road hal|driver] [--instance D]"},
        {{"scan", "--mode", "sepia", "-h"}, 0, true, "usage: j82-scan scan"},
        {{"update-firmware", "--help"}, 0, true, "usage: j82-scan update-firmware --file PATH [--device PATH]"},
        {{"watch-buttons", "--help"}, 0, true, "usage: j82-scan watch-buttons [--count N] [--seconds S]"},
        // No scanner: said, and not a failure.
        {{"list"}, 0, false, "j82-scan: no scanner is connected"},
    });
}

TEST(ClientCommandLine, ARefusalPointsToItsCommandsHelp)
{
    const ClientRun run = RunClient({"scan", "--source", "both"});
    EXPECT_EQ(run.exitCode, 2);
    // at() throws when there is no second line, which gtest reports as a failure of this test,
    // where [] would read past the end.
    EXPECT_EQ(Lines(run.err).at(1), "(j82-scan scan --help lists its options)") << run.err;
    // A command that does not exist has no help of its own, so the pointer goes to the general
    // one.
    const ClientRun unknown = RunClient({"scna"});
    EXPECT_EQ(Lines(unknown.err).at(1), "(j82-scan --help explains the commands)") << unknown.err;
}

TEST(ClientCommandLine, EveryCommandHasItsOwnHelpListingEachOption)
{
    // The options are those the help must list; one that the help lists beyond them is not
    // noticed.
    struct Case {
        const char* command;
        std::vector<const char*> options;
    };
    const Case cases[] = {
        {"list", {}},
        {"info", {"--device"}},
        {"counters", {"--device"}},
        {"scan",
         {"--road", "--instance", "--device", "--source", "--mode", "--resolution", "--format", "--batch", "--out",
          "--overwrite"}},
        {"calibrate", {"--device"}},
        {"reset-counter", {"--counter", "--device"}},
        {"update-firmware", {"--file", "--device"}},
        {"watch-buttons", {"--count", "--seconds", "--device"}},
    };
    for (const Case& c : cases) {
        const ClientRun run = RunClient({c.command, "--help"});
        EXPECT_EQ(run.exitCode, 0) << c.command << run.err;
        EXPECT_TRUE(run.err.empty()) << c.command << run.err;
        for (const char* option : c.options) {
            // The newline and two spaces tie the match to the start of a line in the option list,
            // so "[--device PATH]" in the usage line does not count. The space after the name
            // keeps a longer option with the same beginning from matching.
            EXPECT_TRUE(Contains(run.out, std::string("\n  ") + option + " ")) << c.command << " " << option << run.out;
        }
    }
    // Without a scanner the help says where the offer would be.
    const ClientRun scan = RunClient({"scan", "--help"});
    EXPECT_TRUE(Contains(scan.out, "No scanner is connected")) << scan.out;
    EXPECT_TRUE(Contains(scan.out, "200 dpi")) << scan.out;  // what 200 dpi means for the files
}

TEST(ClientCommandLine, AFailureWithACodeOfTheSystemsSaysItsText)
{
    // COM itself fails on the HAL road: the HRESULT's text, not the bare
    // number.
    const std::string out = MakeFolder("com");
    const ClientRun run = RunClient({"scan", "--out", out}, 1.0, {"J82_INJECT_FAILURES=CoInitializeEx=0x8000FFFF"});
    // The command line is in order and the run itself fails, hence 1 and not 2.
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "j82-scan: COM cannot start: Catastrophic failure (0x8000FFFF)\n");
}

TEST(IndentedXml, PutsEachElementOnALineOfItsOwnAndKeepsTextWithItsElement)
{
    // The input holds the places where a plain search for angle brackets goes astray: "<y>" inside
    // CDATA and "<note>" inside a comment must not open a level. C holds elements, so its end tag
    // gets a line at C's own depth, while the empty F stays on one line.
    EXPECT_EQ(j82scan::IndentXml("<?xml version=\"1.0\"?><A><B>1</B><C><D/><E><![CDATA[x <y>]]></E></C>"
                                 "<F></F><!-- a <note> --></A>"),
              "<?xml version=\"1.0\"?>\n"
              "<A>\n"
              "  <B>1</B>\n"
              "  <C>\n"
              "    <D/>\n"
              "    <E><![CDATA[x <y>]]></E>\n"
              "  </C>\n"
              "  <F></F>\n"
              "  <!-- a <note> -->\n"
              "</A>\n");
    // White space between elements is the layout's, text is kept as it is.
    EXPECT_EQ(j82scan::IndentXml("<A>\n  <B> two words </B>\n</A>"), "<A>\n  <B> two words </B>\n</A>\n");
}

class ClientCommandsWithScanner : public testing::Test {
protected:
    // gtest builds a new fixture, and with it a new device, for each test. A fatal failure here
    // keeps the test's body from running against a scanner that was not installed.
    void SetUp() override { ASSERT_EQ(device.Status(), 0u); }
    sim::InstalledDevice device;
};

TEST_F(ClientCommandsWithScanner, ScanHelpAndAResolutionRefusalListWhatTheScannerOffers)
{
    const ClientRun help = RunClient({"scan", "--help"});
    ASSERT_EQ(help.exitCode, 0) << help.err;
    EXPECT_TRUE(Contains(help.out, "The scanner offers:\n")) << help.out;
    EXPECT_TRUE(Contains(help.out, "  --source      simplex, duplex\n")) << help.out;
    EXPECT_TRUE(Contains(help.out, "  --mode        color, gray, lineart\n")) << help.out;
    EXPECT_TRUE(Contains(help.out, "  --resolution  200, 300 and 600 dpi in every mode\n")) << help.out;

    for (const char* road : {"driver", "hal"}) {
        // The driver road goes first, before this test installs the HAL, so it is seen to work
        // without that installation. The text is made a std::string because == on two char
        // pointers would compare addresses.
        if (std::string(road) == "hal") {
            ASSERT_EQ(InstallHal(), 0);
        }
        const ClientRun refused = RunClient({"scan", "--road", road, "--mode", "gray", "--resolution", "150", "--out",
                                             MakeFolder(std::string("refused-") + road)});
        // 150 is a well-formed value that only the scanner's offer rules out, so the exit code is
        // 1, not the 2 of a wrong command line.
        EXPECT_EQ(refused.exitCode, 1) << road;
        EXPECT_EQ(FirstLine(refused.err),
                  "j82-scan: the scanner offers no resolution of 150 dpi; in gray it offers 200, 300 and 600 dpi")
            << road << ": " << refused.err;
    }
}

TEST_F(ClientCommandsWithScanner, FilesOfTheBatchAlreadyThereAreRefusedBeforeASheetIsFedUnlessReplaced)
{
    const std::string folder = MakeFolder("again");
    // One file with a name from the default pattern is enough for the refusal, even though page 1
    // is free; notes.txt beside it must not be named.
    std::ofstream(folder + "/page-002-back.jpg") << "an earlier scan";
    std::ofstream(folder + "/notes.txt") << "not a page";
    sim::FeederControl feeder(device.Engine());
    feeder.LoadTestSheets(2);
    // Taken before the refused run, so that the comparison after it shows that no sheet left the
    // feeder.
    const std::size_t sheets = feeder.SheetsLeft();
    const std::vector<std::string> scan = {"scan", "--road", "driver", "--resolution", "200", "--out", folder};
    const ClientRun refused = RunClient(scan);
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(FirstLine(refused.err), "j82-scan: " + folder +
                                          " already holds page-002-back.jpg of a batch; give another --out or "
                                          "--batch, or --overwrite to replace such files")
        << refused.err;
    EXPECT_EQ(feeder.SheetsLeft(), sheets);

    // Another pattern's names are not in the way.
    std::vector<std::string> other = scan;
    other.insert(other.end(), {"--batch", "new-%d-%s.jpg"});
    // Scans the sheets that the refused run left in the feeder, which is why they are loaded again
    // only after it.
    const ClientRun beside = RunClient(other);
    ASSERT_EQ(beside.exitCode, 0) << beside.err;

    feeder.LoadTestSheets(2);
    std::vector<std::string> replace = scan;
    replace.push_back("--overwrite");
    const ClientRun replaced = RunClient(replace);
    ASSERT_EQ(replaced.exitCode, 0) << replaced.err;
    std::ifstream in(folder + "/page-002-back.jpg", std::ios::binary);
    // Starts as two zero bytes, so a missing or empty file fails the comparison. The earlier text
    // began with "an"; a JPEG begins with FF D8, which shows the page took its place.
    std::string magic(2, '\0');
    in.read(magic.data(), 2);
    EXPECT_EQ(magic, "\xFF\xD8");
}

TEST_F(ClientCommandsWithScanner, AFileThatIsNoFirmwareImageIsNamedSoBeforeTheDriversCode)
{
    const std::string file = platform::SystemRoot() + "/notes.bin";
    std::ofstream(file) << "these are notes, not firmware";
    const ClientRun run = RunClient({"update-firmware", "--file", file});
    EXPECT_EQ(run.exitCode, 1);
    // The failure is the one line the client says of itself.
    std::string said;
    for (const std::string& line : Lines(run.err)) {
        // rfind with position 0 looks only at the start of the line. Lines without the client's
        // prefix are passed over, and if none has it, said stays empty and the comparison fails.
        if (line.rfind("j82-scan: ", 0) == 0) said = line;
    }
    EXPECT_EQ(said, "j82-scan: " + file +
                        " is not a J82 firmware image; the driver refused it: 32774: An XML string has an invalid "
                        "value.")
        << run.err;
}

TEST_F(ClientCommandsWithScanner, InfoPrintsTheDocumentAnElementALineIndented)
{
    const ClientRun run = RunClient({"info"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::vector<std::string> lines = Lines(run.out);
    // Fatal, since front() and back() need a line to exist, and more than ten give the loop below
    // something to check.
    ASSERT_GT(lines.size(), 10u) << run.out;
    EXPECT_EQ(lines.front(), "<PYRScanner>") << run.out;
    EXPECT_EQ(lines.back(), "</PYRScanner>") << run.out;
    for (std::size_t i = 1; i + 1 < lines.size(); ++i) {
        // One element a line, inside the root, its text with it.
        const std::string& line = lines[i];
        // Exactly two spaces before the bracket: an element one level deeper would start with four
        // and fail, so the document is held to be flat below its root.
        EXPECT_EQ(line.rfind("  <", 0), 0u) << line;
        EXPECT_NE(line[3], ' ') << line;
        std::size_t closing = 0;
        // Counts end tags, with ++at stepping past the one just found. "<A>1</A>" gives 1 and
        // "<A/>" gives 0, while two elements with text on one line give 2 and fail.
        for (std::size_t at = 0; (at = line.find("</", at)) != std::string::npos; ++at) ++closing;
        EXPECT_LE(closing, 1u) << line;
    }
    EXPECT_TRUE(Contains(run.out, "\n  <ADFCount>7500</ADFCount>\n")) << run.out;
}

}  // namespace
}  // namespace scanclienttest::commandline
