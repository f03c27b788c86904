// Many clients at once across real processes: the real j82-scan started 2,
// 4 and 8 times together on the HAL road (J82IP, the HAL service J82HQ
// started by COM, installed by the real j82-hal-install) over a simulated
// J82 served by this process, round after round. Each round: every client
// ends within a bound; exactly one of them scans, and it scans every sheet
// once, whole and in order; every other one is told the scanner is in use
// (170) or waited for it and found the feeder empty (7); no client is told
// anything else; one HAL service at a time serves them, and it ends after
// its last client.
//
// And the wait of one: a client that asks for the lock while another one
// scans may wait for it, but the scan's pages go on meanwhile.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>

#include "platform/base/system_root.h"
#include "platform/base/wide_string.h"
#include "platform/sync/sync.h"
#include "sim/installed_device.h"
#include "support/devices/device_online_event.h"
#include "tests/common/feeder/feeder_sheets.h"
#include "tests/common/root_processes.h"
#include "tests/common/side_images/side_images.h"
#include "tests/scan_client/client_program.h"
#include "tests/scan_client/named_leftovers.h"

namespace scanclienttest::contention {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::uint16_t kSheets = 4;
constexpr std::uint32_t kSheetMils = 1000;  // 200 lines at 200 dpi
constexpr std::size_t kLinesPerSide = 200;
constexpr int kRounds = 2;
// Every client of a round ends within this, waiting for the lock included.
constexpr auto kRoundBound = std::chrono::seconds(60);
constexpr int kServiceEndMs = 20000;
constexpr const char* kService = "J82HQ_";

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::string Folder(const std::string& name)
{
    const std::string folder = platform::SystemRoot() + "/" + name;
    mkdir(folder.c_str(), 0700);
    return folder;
}

std::vector<std::string> ScanArgs(const std::string& folder)
{
    return {"scan", "--source", "duplex", "--mode", "gray", "--format", "raw", "--resolution", "200", "--out", folder};
}

void LoadFeeder(sim::InstalledDevice& device, std::uint16_t sheets, std::uint32_t mils)
{
    j82test::RefillFeeder(device.Engine(), {.first = 1, .count = sheets, .lengthMils = mils});
}

// The sheets of a client's images, each front then back, whole; a test
// failure for anything else.
std::vector<std::uint16_t> WholeSheets(const std::vector<j82test::SideImage>& images, std::size_t lines,
                                       const std::string& what)
{
    std::vector<std::uint16_t> sheets;
    EXPECT_EQ(images.size() % 2, 0u) << what;
    for (std::size_t i = 0; i + 1 < images.size(); i += 2) {
        EXPECT_TRUE(images[i].pure && images[i].lines == lines) << what << ": image " << i;
        EXPECT_TRUE(images[i + 1].pure && images[i + 1].lines == lines) << what << ": image " << i + 1;
        EXPECT_EQ(images[i].sheet, images[i + 1].sheet) << what << ": image " << i;
        EXPECT_EQ(images[i].side, sim::SheetSide::Front) << what << ": image " << i;
        EXPECT_EQ(images[i + 1].side, sim::SheetSide::Back) << what << ": image " << i;
        sheets.push_back(images[i].sheet);
    }
    return sheets;
}

std::vector<std::uint16_t> AllSheets(std::uint16_t count)
{
    std::vector<std::uint16_t> sheets;
    for (std::uint16_t n = 1; n <= count; ++n) sheets.push_back(n);
    return sheets;
}

// The most HAL service processes of the root seen at once while it lives.
class ServiceCount {
public:
    ServiceCount()
        : m_thread([this] {
              while (!m_stop.load()) {
                  const int now = static_cast<int>(j82test::ProcessesOfThisRoot(kService).size());
                  m_most.store(std::max(m_most.load(), now));
                  std::this_thread::sleep_for(std::chrono::milliseconds(5));
              }
          })
    {
    }
    ~ServiceCount() { Stop(); }
    int Most()
    {
        Stop();
        return m_most.load();
    }

private:
    void Stop()
    {
        m_stop.store(true);
        if (m_thread.joinable()) m_thread.join();
    }
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_most{0};
    std::thread m_thread;
};

class ContentionBase : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(device.Status(), 0u);
        ASSERT_EQ(InstallHal(), 0);
    }

    void TearDown() override
    {
        EXPECT_TRUE(ServiceEnded()) << "the HAL service did not end after its last client";
        for (const std::string& left : NamedObjectsLeftBehind()) ADD_FAILURE() << "left behind: " << left;
    }

    static bool ServiceEnded()
    {
        return j82test::WaitUntil([] { return j82test::ProcessesOfThisRoot(kService).empty(); }, kServiceEndMs);
    }

    sim::InstalledDevice device;
};

class Contention : public ContentionBase, public testing::WithParamInterface<int> {
protected:
    // One round of clients started together.
    void Round(int round)
    {
        const int clients = GetParam();
        LoadFeeder(device, kSheets, kSheetMils);
        ServiceCount services;
        std::vector<std::string> folders;
        std::vector<std::unique_ptr<ClientProgram>> started;
        const Clock::time_point start = Clock::now();
        for (int i = 0; i < clients; ++i) {
            folders.push_back(Folder("round" + std::to_string(round) + "-client" + std::to_string(i)));
            started.push_back(std::make_unique<ClientProgram>(ScanArgs(folders.back()), 0.2));
        }
        std::vector<int> exits;
        for (auto& client : started) exits.push_back(client->Wait());
        EXPECT_LT(Clock::now() - start, kRoundBound) << "a client hung";
        EXPECT_LE(services.Most(), 1) << "two HAL services were started for the clients";

        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
        int scanned = 0;
        int refused = 0;
        int emptied = 0;
        std::vector<std::uint16_t> sheets;
        for (int i = 0; i < clients; ++i) {
            const std::string what = "round " + std::to_string(round) + ", client " + std::to_string(i);
            const std::string errors = started[i]->Errors();
            const std::vector<j82test::SideImage> images = j82test::ImagesIn(folders[i]);
            if (exits[i] == 0) {
                ++scanned;
                const std::vector<std::uint16_t> of = WholeSheets(images, kLinesPerSide, what);
                sheets.insert(sheets.end(), of.begin(), of.end());
                continue;
            }
            EXPECT_EQ(exits[i], 1) << what << ": " << errors;
            EXPECT_TRUE(images.empty()) << what << ": " << errors;
            // In use, at the open, the settings or the lock; or it waited
            // and found the feeder empty.
            const bool inUse = Contains(errors, "170 (the scanner is in use)");
            const bool empty = Contains(errors, "the scan failed: 7:");
            refused += inUse ? 1 : 0;
            emptied += empty ? 1 : 0;
            EXPECT_TRUE(inUse || empty) << what << ": " << errors;
            EXPECT_FALSE(Contains(errors, "0x80004005")) << what << ": " << errors;
        }
        std::printf("%d clients, round %d: %d scanned, %d told in use, %d found the feeder empty, %lld ms\n", clients,
                    round, scanned, refused, emptied, static_cast<long long>(took.count()));
        EXPECT_EQ(scanned, 1) << "round " << round;
        EXPECT_EQ(sheets, AllSheets(kSheets)) << "round " << round;
        EXPECT_TRUE(ServiceEnded()) << "round " << round << ": the HAL service did not end";
    }
};

TEST_P(Contention, ClientsStartedTogetherScanOneAtATimeEverySheetOnceAndNoneHangs)
{
    for (int round = 0; round < kRounds && !HasFatalFailure(); ++round) Round(round);
}

INSTANTIATE_TEST_SUITE_P(Clients, Contention, testing::Values(2, 4, 8),
                         [](const testing::TestParamInfo<int>& info) { return std::to_string(info.param); });

class LockWaitDuringScan : public ContentionBase {};

TEST_F(LockWaitDuringScan, TheScansPagesGoOnWhileAnotherClientWaitsForTheLock)
{
    constexpr std::uint16_t kLongSheets = 6;
    constexpr std::uint32_t kLongSheetMils = 2000;  // 400 lines at 200 dpi
    constexpr auto kMostPageGap = std::chrono::seconds(5);
    LoadFeeder(device, kLongSheets, kLongSheetMils);
    // The device is online for the waiter's open (j82-scan holds the event
    // itself).
    const std::optional<std::u16string> online = support::DeviceOnlineEventName(device.InterfacePath());
    ASSERT_TRUE(online.has_value());
    HANDLE onlineEvent = CreateEventW(nullptr, TRUE, TRUE, online->c_str());
    ASSERT_NE(onlineEvent, nullptr);
    HANDLE opened = CreateEventW(nullptr, TRUE, FALSE, u"Local\\J82TestWaiterOpened");
    HANDLE go = CreateEventW(nullptr, TRUE, FALSE, u"Local\\J82TestWaiterGo");

    // The waiter opens first (the scanner is not in use yet), then waits
    // to be told to ask for the lock; the real clock, so that its wait is
    // the whole 10000 ms.
    ClientProgram waiter(J82_LOCK_WAITER_PROGRAM, {"Local\\J82TestWaiterOpened", "Local\\J82TestWaiterGo", "10000"},
                         1.0);
    ASSERT_EQ(WaitForSingleObject(opened, 60000), WAIT_OBJECT_0) << waiter.RestOfOutput();
    ClientProgram scanner(ScanArgs(Folder("scan")), 1.0);

    // Once the first sheet is done, the waiter asks for the lock; the sheets
    // that follow must not stop for its wait.
    std::vector<Clock::time_point> sheetsDone;
    std::uint32_t seen = 0;
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(90);
    while (seen < kLongSheets && Clock::now() < deadline) {
        const std::uint32_t done = device.Engine().State().image.pagesDone;
        if (done != seen) {
            seen = done;
            sheetsDone.push_back(Clock::now());
            if (seen == 1) SetEvent(go);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(scanner.Wait(), 0) << scanner.Errors();
    EXPECT_EQ(WholeSheets(j82test::ImagesIn(platform::SystemRoot() + "/scan"), 2 * kLinesPerSide, "scan"),
              AllSheets(kLongSheets));
    Clock::duration longest{};
    for (std::size_t i = 1; i < sheetsDone.size(); ++i) longest = std::max(longest, sheetsDone[i] - sheetsDone[i - 1]);
    std::printf("longest time between two sheets while the other client waited: %lld ms\n",
                static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(longest).count()));
    for (std::size_t i = 1; i < sheetsDone.size(); ++i) {
        EXPECT_LT(sheetsDone[i] - sheetsDone[i - 1], kMostPageGap)
            << "sheet " << i + 1 << " came "
            << std::chrono::duration_cast<std::chrono::milliseconds>(sheetsDone[i] - sheetsDone[i - 1]).count()
            << " ms after the one before it";
    }
    // The waiter got the lock once the scan had ended, or was told 170.
    const std::string said = waiter.Line(30000);
    EXPECT_TRUE(said == "lock 0x00000000" || said == "lock 0x000000AA") << said;
    EXPECT_EQ(waiter.Wait(), 0) << waiter.Errors();
    CloseHandle(go);
    CloseHandle(opened);
    CloseHandle(onlineEvent);
}

}  // namespace
}  // namespace scanclienttest::contention
