// The example client where files cannot be written: an output folder on a
// read-only file system is found before the scanner is opened (no sheet is
// fed); a disk that fills in the middle of a batch loses only the page being
// written, whose partial file is removed, and says the system's reason and
// which page was not saved; a system root whose disk is full is said to be
// full in words. Each case runs the real j82-scan in a child process with a
// small file system of its own mounted over a folder (a mount namespace; the
// case is skipped where the machine does not allow one).
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "platform/base/system_root.h"
#include "sim/engine/feeder_control.h"
#include "sim/installed_device.h"
#include "tests/common/feeder/feeder_sheets.h"
#include "tests/common/program_folder.h"
#include "tests/common/small_file_system.h"
#include "tests/scan_client/client_program.h"

extern char** environ;

namespace scanclienttest::fulldisk {
namespace {

constexpr int kNoNamespace = j82test::kNoMountNamespace;

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

struct FencedRun {
    bool skipped = false;
    int exitCode = -1;
    std::string out;
    std::string err;
    std::string listing;  // "name size" a line of the fenced folder after the run
};

// Writes into the folder until its file system takes no more.
void Fill(const std::string& folder)
{
    const int fd = ::open((folder + "/filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    static const char block[4096] = {};
    while (fd >= 0 && ::write(fd, block, sizeof block) > 0) {
    }
    // The last bytes of a page.
    while (fd >= 0 && ::write(fd, block, 1) > 0) {
    }
    if (fd >= 0) ::close(fd);
}

// The program (the client unless named) run in a child whose `folder` is a
// fresh tmpfs of `bytes` bytes, after `prepare` (read-only when readOnly;
// filled to the last byte when full).
FencedRun RunFenced(const std::string& folder, std::size_t bytes, bool readOnly, bool full,
                    std::vector<std::string> args, const char* program = J82_SCAN_PROGRAM,
                    const std::function<void()>& prepare = {})
{
    mkdir(folder.c_str(), 0700);
    const std::string base = platform::SystemRoot() + "/fenced-" + std::to_string(::getpid());
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        if (!j82test::MountSmallFileSystem(folder, bytes)) _exit(kNoNamespace);
        if (prepare) prepare();
        if (full) Fill(folder);
        if (readOnly && mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0) {
            _exit(kNoNamespace);
        }
        const char* asan = std::getenv("ASAN_OPTIONS");
        const std::string sanitizer = std::string(asan != nullptr ? asan : "") + ":detect_leaks=0";
        setenv("ASAN_OPTIONS", sanitizer.c_str(), 1);
        const pid_t client = fork();
        if (client == 0) {
            if (!freopen((base + ".out").c_str(), "w", stdout) || !freopen((base + ".err").c_str(), "w", stderr)) {
                _exit(126);
            }
            args.insert(args.begin(), program);
            std::vector<char*> argv;
            for (std::string& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            execve(program, argv.data(), environ);
            _exit(127);
        }
        int status = 0;
        if (client < 0 || waitpid(client, &status, 0) != client || !WIFEXITED(status)) _exit(125);
        // What the folder holds, seen from inside.
        std::ofstream listing(base + ".listing");
        if (DIR* dir = opendir(folder.c_str())) {
            while (const dirent* entry = readdir(dir)) {
                const std::string name = entry->d_name;
                struct stat info {};
                if (name == "." || name == ".." || name == "filler") continue;
                stat((folder + "/" + name).c_str(), &info);
                listing << name << " " << info.st_size << "\n";
            }
            closedir(dir);
        }
        listing.close();
        _exit(WEXITSTATUS(status));
    }
    FencedRun run;
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) {
        ADD_FAILURE() << "the fenced child did not end normally";
        return run;
    }
    run.exitCode = WEXITSTATUS(status);
    run.skipped = run.exitCode == kNoNamespace;
    run.out = j82test::ReadTextFile(base + ".out");
    run.err = j82test::ReadTextFile(base + ".err");
    run.listing = j82test::ReadTextFile(base + ".listing");
    return run;
}

class ClientOnASmallDisk : public testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(device.Status(), 0u); }
    // Simplex sheets of these lengths in the feeder.
    void LoadSheets(std::initializer_list<std::uint32_t> lengthsMils)
    {
        const std::vector<std::uint32_t> lengths(lengthsMils);
        j82test::RefillFeeder(device.Engine(), {.count = lengths.size()},
                              [&](std::size_t i, sim::Sheet& sheet) { sheet.lengthMils = lengths[i]; });
    }
    sim::InstalledDevice device;
};

TEST_F(ClientOnASmallDisk, AReadOnlyFolderIsFoundBeforeTheScannerIsOpened)
{
    ASSERT_EQ(InstallHal(), 0);
    for (const char* road : {"driver", "hal"}) {
        SCOPED_TRACE(road);
        LoadSheets({500, 500});
        const std::string folder = platform::SystemRoot() + "/read-only-" + road;
        const FencedRun run = RunFenced(folder, 1 << 20, true, false, {"scan", "--road", road, "--out", folder});
        if (run.skipped) GTEST_SKIP() << "no mount namespace here";
        EXPECT_EQ(run.exitCode, 1) << run.err;
        EXPECT_EQ(run.err, "j82-scan: cannot write into " + folder + ": Read-only file system\n");
        // Nothing was fed.
        EXPECT_EQ(sim::FeederControl(device.Engine()).SheetsLeft(), 2u);
    }
}

TEST_F(ClientOnASmallDisk, ADiskThatFillsMidBatchLosesOnlyThePageBeingWrittenAndSaysWhy)
{
    ASSERT_EQ(InstallHal(), 0);
    for (const char* road : {"driver", "hal"}) {
        SCOPED_TRACE(road);
        // A short first page fits; the long second one does not.
        LoadSheets({200, 4000, 200});
        const std::string folder = platform::SystemRoot() + "/small-" + road;
        const FencedRun run = RunFenced(folder, 1536 * 1024, false, false,
                                        {"scan", "--road", road, "--source", "simplex", "--mode", "gray", "--format",
                                         "raw", "--out", folder});
        if (run.skipped) GTEST_SKIP() << "no mount namespace here";
        EXPECT_EQ(run.exitCode, 1) << run.err;
        EXPECT_TRUE(Contains(run.err, "j82-scan: page 2 Front was not saved: cannot write " + folder +
                                          "/page-002-front.pgm: No space left on device\n"))
            << run.err;
        EXPECT_TRUE(Contains(run.err, "1 images written to " + folder + " before that")) << run.err;
        EXPECT_EQ(run.out, folder + "/page-001-front.pgm\n");
        // The first page whole, nothing of the second.
        std::istringstream listing(run.listing);
        std::string name;
        long size = 0;
        ASSERT_TRUE(listing >> name >> size) << run.listing;
        EXPECT_EQ(name, "page-001-front.pgm");
        EXPECT_GT(size, 60 * 2000);
        EXPECT_FALSE(listing >> name) << run.listing;
    }
}

TEST_F(ClientOnASmallDisk, ASystemRootOnAFullDiskIsSaidToBeFull)
{
    ASSERT_EQ(InstallHal(), 0);
    const std::string named = platform::SystemRoot() + "/named-objects";
    const std::string out = platform::SystemRoot() + "/full-root-out";
    mkdir(out.c_str(), 0700);
    const std::vector<std::vector<std::string>> commands = {
        {"info"}, {"counters"}, {"scan", "--road", "driver", "--out", out}, {"scan", "--out", out}};
    for (const std::vector<std::string>& command : commands) {
        SCOPED_TRACE(command.size() > 3 ? command[0] + " " + command[2] : command[0]);
        const FencedRun run = RunFenced(named, 64 * 1024, false, true, command);
        if (run.skipped) GTEST_SKIP() << "no mount namespace here";
        EXPECT_EQ(run.exitCode, 1) << run.err;
        EXPECT_TRUE(Contains(run.err, "There is not enough space on the disk (error 112)")) << run.err;
    }
}

TEST(HalInstallOnAFullDisk, SaysTheDiskIsFull)
{
    // A system root of its own on the small file system, with a scanner
    // installed before the disk filled.
    const std::string root = platform::SystemRoot() + "/full-root";
    const FencedRun run = RunFenced(root, 4 << 20, false, true, {}, J82_HAL_INSTALL_PROGRAM, [&] {
        setenv("J82_SYSROOT", root.c_str(), 1);
        const std::string install = std::string(J82_SIM_PROGRAM) + " install >/dev/null 2>&1";
        if (std::system(install.c_str()) != 0) _exit(124);
    });
    if (run.skipped) GTEST_SKIP() << "no mount namespace here";
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_EQ(run.err,
              "j82-hal-install: cannot register RasterBuffers.so: There is not enough space on the disk "
              "(0x80070070)\n");
}

}  // namespace
}  // namespace scanclienttest::fulldisk
