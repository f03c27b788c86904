// A scanning client killed in the middle of a batch, as the real j82-scan
// on the driver's road against a simulated J82 served by this process (the
// HAL road's case is in hal_fault_soak_test.cpp): the sheet in flight may be
// lost, but the next client's images are each one whole side of its own
// sheet, in the feeder's order.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <sstream>
#include <thread>

#include "platform/base/system_root.h"
#include "platform/base/win_errors.h"
#include "sim/commands/opcodes.h"
#include "sim/engine/command_log.h"
#include "sim/installed_device.h"
#include "tests/common/feeder/feeder_sheets.h"
#include "tests/common/side_images/side_images.h"
#include "tests/scan_client/client_program.h"

namespace scanclienttest {
namespace {

constexpr std::uint16_t kSheets = 4;
constexpr std::uint32_t kSheetMils = 1000;  // 200 lines at 200 dpi, 3 chunks a side
constexpr std::uint32_t kLinesPerSide = 200;

// The sheet side a grey anymap holds, when every line is the next line of
// the same side from its first; a test failure otherwise.
j82test::SideImage CheckSideFile(const std::string& path)
{
    const j82test::SideImage image = j82test::ReadSideFile(path);
    EXPECT_TRUE(image.pure) << path << ": " << image.fault;
    EXPECT_EQ(image.lines, kLinesPerSide) << path;
    return image;
}

class KilledClient : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(device.Status(), 0u);
        j82test::RefillFeeder(device.Engine(), {.first = 1, .count = kSheets, .lengthMils = kSheetMils});
    }

    std::string Folder(const std::string& name)
    {
        const std::string folder = platform::SystemRoot() + "/" + name;
        mkdir(folder.c_str(), 0700);
        return folder;
    }

    static std::vector<std::string> ScanArgs(const std::string& folder)
    {
        return {"scan",     "--road", "driver",       "--source", "duplex", "--mode", "gray",
                "--format", "raw",    "--resolution", "200",      "--out",  folder};
    }

    // Waits until `ready` holds for the engine, then holds the client's next
    // image read pending and kills the client once it waits for it.
    void KillWhen(ClientProgram& client, const std::function<bool(const sim::EngineState&)>& ready)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!ready(device.Engine().State()) && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_TRUE(ready(device.Engine().State())) << "the client never got there";
        sim::CommandLog::Instance().Clear();
        sim::PhaseFault hold;
        hold.phase = sim::Phase::DataIn;
        hold.kind = sim::FaultKind::NeverComplete;
        hold.opcode = sim::kOpReadNew;
        device.Engine().InjectFault(hold);
        auto held = [] {
            for (const sim::LogEntry& entry : sim::CommandLog::Instance().Entries()) {
                if (entry.phase == sim::LogPhase::DataIn && entry.error == ERROR_IO_PENDING) return true;
            }
            return false;
        };
        while (!held() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_TRUE(held()) << "the client's read was never held";
        client.Signal(SIGKILL);
        EXPECT_EQ(client.Wait(), -1);
        device.Engine().ClearFaults();
    }

    // The next client scans what is left: every image a whole side of its
    // own sheet, front and back of each sheet, sheets in order.
    void ExpectTheNextScanWhole()
    {
        const ClientRun run = RunClient(ScanArgs(Folder("after")), 0.2);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        std::istringstream lines(run.out);
        std::vector<j82test::SideImage> images;
        for (std::string path; std::getline(lines, path);) images.push_back(CheckSideFile(path));
        ASSERT_FALSE(images.empty()) << run.err;
        ASSERT_EQ(images.size() % 2, 0u);
        EXPECT_EQ(images.back().sheet, kSheets);
        for (size_t i = 0; i < images.size(); i += 2) {
            EXPECT_EQ(images[i].sheet, images[i + 1].sheet) << i;
            EXPECT_EQ(images[i].side, sim::SheetSide::Front) << i;
            EXPECT_EQ(images[i + 1].side, sim::SheetSide::Back) << i;
            if (i > 0) {
                EXPECT_EQ(images[i].sheet, images[i - 2].sheet + 1) << i;
            }
        }
    }

    sim::InstalledDevice device;
};

TEST_F(KilledClient, AsTheNextSheetIsTransferredTheNextClientsPagesAreWholeSheetsInOrder)
{
    // Killed while the first page's last chunk has been taken and the next
    // sheet's data is on its way.
    ClientProgram client(ScanArgs(Folder("killed")), 0.2);
    KillWhen(client, [](const sim::EngineState& state) { return state.image.pagesDone >= 1 && state.image.page; });
    ExpectTheNextScanWhole();
}

TEST_F(KilledClient, InTheMiddleOfASideTheNextClientsPagesAreWholeSheetsInOrder)
{
    ClientProgram client(ScanArgs(Folder("killed")), 0.2);
    KillWhen(client, [](const sim::EngineState& state) {
        if (state.image.pagesDone < 1 || !state.image.page) return false;
        const sim::ImageRead& read = state.image.page->images[state.image.page->current];
        return read.delivered > 0 && !read.ended;
    });
    ExpectTheNextScanWhole();
}

}  // namespace
}  // namespace scanclienttest
