// What the example client says and how it ends when the command line, the
// firmware file, the scanner or the system root is not what it needs; and
// line art, which this scanner sends as grey, written as the bitmap its
// metadata asks for. The real j82-scan against a simulated J82 served by
// this process.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

#include "platform/base/system_root.h"
#include "sim/installed_device.h"
#include "tests/common/feeder/feeder_sheets.h"
#include "tests/scan_client/client_program.h"

namespace scanclienttest {
namespace {

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::string MakeFolder(const std::string& name)
{
    const std::string folder = platform::SystemRoot() + "/" + name;
    mkdir(folder.c_str(), 0700);
    return folder;
}

TEST(ClientCommandLine, OptionValuesItDoesNotTakeEndWithTwoAndSayWhy)
{
    const std::string out = MakeFolder("out");
    struct Case {
        std::vector<std::string> args;
        const char* says;
    };
    const Case cases[] = {
        {{"scan", "--source", "both"}, "--source is simplex or duplex"},
        {{"scan", "--resolution", "0"}, "--resolution is a number"},
        {{"scan", "--format", "tiff"}, "--format is jpeg or raw"},
        {{"scan", "--mode", "sepia"}, "--mode is color"},
        // Every image needs a name of its own.
        {{"scan", "--batch", "fixed.jpg", "--out", out}, "--batch takes one %d"},
        {{"scan", "--batch", "page-%d.jpg", "--out", out}, "--batch takes one %d"},
        {{"scan", "--batch", "%s.jpg", "--out", out}, "--batch takes one %d"},
        {{"scan", "--out", out + "/missing"}, "no folder"},
        {{"update-firmware"}, "needs --file"},
    };
    for (const Case& c : cases) {
        const ClientRun run = RunClient(c.args);
        EXPECT_EQ(run.exitCode, 2) << c.args[1] << " " << run.err;
        EXPECT_TRUE(Contains(run.err, c.says)) << run.err;
    }
}

TEST(ClientFirmwareFile, AnythingButARegularFileOfAnImagesSizeIsRefusedBeforeItIsRead)
{
    const std::string folder = MakeFolder("firmware");
    const std::string empty = folder + "/empty.bin";
    std::ofstream(empty).close();
    struct Case {
        std::string path;
        const char* says;
    };
    const Case cases[] = {
        {folder, "is not a file"},
        {"/dev/zero", "is not a file"},
        {empty, "is empty"},
        {folder + "/missing.bin", "cannot read"},
    };
    for (const Case& c : cases) {
        const ClientRun run = RunClient({"update-firmware", "--file", c.path});
        EXPECT_EQ(run.exitCode, 1) << c.path << " " << run.err;
        EXPECT_TRUE(Contains(run.err, c.says)) << run.err;
        EXPECT_TRUE(Contains(run.err, c.path)) << run.err;
    }
}

TEST(ClientSystemRoot, ARootThatCannotBeWrittenIsNamedWithItsCause)
{
    // A folder under a file can neither be made nor written.
    const std::string file = platform::SystemRoot() + "/a-file";
    std::ofstream(file) << "x";
    const std::string root = file + "/root";
    for (const char* command : {"list", "info"}) {
        const ClientRun run = RunClient({command}, 1.0, {"J82_SYSROOT=" + root});
        EXPECT_EQ(run.exitCode, 1) << command << " " << run.err;
        EXPECT_TRUE(Contains(run.err, "the system root " + root)) << run.err;
        EXPECT_TRUE(Contains(run.err, "Not a directory")) << run.err;
        EXPECT_FALSE(Contains(run.err, "no scanner")) << run.err;
    }
}

class ClientWithScanner : public testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(device.Status(), 0u); }
    sim::InstalledDevice device;
};

TEST_F(ClientWithScanner, AFailedOpenSaysTheDriversCodeAndText)
{
    // Another client holds the scanner locked: this one's open waits for it
    // and gives up.
    ClientProgram holder({"watch-buttons", "--seconds", "60"});
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (device.Engine().EventWaitsIssued() == 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_GT(device.Engine().EventWaitsIssued(), 0u);
    const ClientRun run = RunClient({"info"}, 0.05);
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_TRUE(Contains(run.err, "cannot open the scanner: ")) << run.err;
    EXPECT_FALSE(Contains(run.err, "no error document")) << run.err;
    EXPECT_FALSE(Contains(run.err, "gave no reason")) << run.err;
    holder.Signal(SIGINT);
    holder.Wait();
}

TEST_F(ClientWithScanner, LineArtIsWrittenAsABitmapNamedByItsFormatOnBothRoads)
{
    // The HAL road learns the threshold from the page's metadata in the
    // pipeline's meta buffer, the driver's road from the chunk's.
    ASSERT_EQ(InstallHal(), 0);
    for (const char* road : {"driver", "hal"}) {
        j82test::RefillFeeder(device.Engine(), {.count = 1, .lengthMils = 1000});
        const std::string folder = MakeFolder(std::string("lineart-") + road);
        const ClientRun run = RunClient({"scan", "--road", road, "--mode", "lineart", "--source", "simplex",
                                         "--resolution", "200", "--out", folder});
        ASSERT_EQ(run.exitCode, 0) << road << ": " << run.err;
        EXPECT_TRUE(Contains(run.err, "page 1 done")) << run.err;
        std::istringstream lines(run.out);
        std::string path;
        ASSERT_TRUE(std::getline(lines, path)) << run.err;
        EXPECT_EQ(path, folder + "/page-001-front.pbm");
        std::ifstream in(path, std::ios::binary);
        std::string magic;
        int width = 0;
        int height = 0;
        in >> magic >> width >> height;
        in.get();
        EXPECT_EQ(magic, "P4") << road;
        EXPECT_GT(width, 1000) << road;
        EXPECT_GT(height, 0) << road;
        const std::vector<unsigned char> bits((std::istreambuf_iterator<char>(in)), {});
        ASSERT_EQ(bits.size(), static_cast<size_t>((width + 7) / 8 * height)) << road;
        // The test page is mid-grey and darker: both black and white come out.
        size_t black = 0;
        for (const unsigned char b : bits) black += static_cast<size_t>(__builtin_popcount(b));
        EXPECT_GT(black, 0u) << road;
        EXPECT_LT(black, static_cast<size_t>(width) * static_cast<size_t>(height)) << road;
    }
}

}  // namespace
}  // namespace scanclienttest
