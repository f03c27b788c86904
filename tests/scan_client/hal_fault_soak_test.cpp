// The fault soak of the whole stack across real processes: the real
// j82-scan scanning through the in-process HAL (J82IP) and the HAL service
// (J82HQ, installed by the real j82-hal-install as a COM local server or as
// a service of the system root's service manager, started by COM) over
// the driver library and a simulated J82 served by this process, while the
// feeder, the device or a process fails in the middle of a batch. Each case
// checks that no page is lost, duplicated or reordered (every line of every
// image carries its sheet, side and line), that a failure is reported with
// its code, that the scanner opens again (the next client scans) within a
// bound, and that nothing named is left in the system root once every
// process of the run has ended.
//
// Bounds of a case: 4 sheets of 200 lines a side (gray, raw, 200 dpi,
// duplex), one fault, at most two clients after it; every client must end
// within 60 s, the service within 20 s of its last client (a local server)
// or of its stop (a service). The unplug runs once for each way it can
// reach the service, each time a batch of its own.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "platform/base/system_root.h"
#include "platform/devices/device_tree.h"
#include "platform/sync/sync.h"
#include "sim/engine/feeder_control.h"
#include "sim/installed_device.h"
#include "support/devices/device_online_event.h"
#include "tests/common/feeder/feeder_sheets.h"
#include "tests/common/root_processes.h"
#include "tests/common/side_images/side_images.h"
#include "tests/scan_client/client_program.h"
#include "tests/scan_client/named_leftovers.h"

namespace scanclienttest::halsoak {
namespace {

constexpr std::uint16_t kSheets = 4;
constexpr std::uint32_t kSheetMils = 1000;  // 200 lines at 200 dpi
constexpr std::uint32_t kLinesPerSide = 200;
constexpr int kServiceEndMs = 20000;
// A client that has to wait for nothing scans the 4 sheets well within this.
constexpr auto kScanBound = std::chrono::seconds(60);
constexpr const char* kService = "J82HQ_";
// How often a client may be told the scanner is in use while a killed
// client's last call ends.
constexpr int kInUseRefusals = 2;
// The sheet an unplug lands at: the feeder holds it at the feed until the
// case has unplugged the scanner (or lets it go on), so that sheets 1 and 2
// are scanned and the batch is not over, however fast the machine. The
// sheet behind it is held too: a batch that goes on after a removal stops
// there at the latest, until the device ends.
constexpr std::uint16_t kHeldSheet = 3;
// The driver's code and text for a scanner it cannot reach.
constexpr const char* kLostScanner = "the scan failed: 32768: Cannot connect to the scanner.";

// How the unplug reaches the stack once the held sheet's read waits.
enum class UnplugOrder : std::uint8_t {
    // The device ends (the held read fails), then its removal is broadcast.
    DeviceFirst,
    // The removal is broadcast and J82HQ has handled it (its device-online
    // event is cleared) while the held read waits; then the device ends.
    RemovalFirst,
    // The removal is handled, then the held sheet goes on: the driver goes
    // on with the batch after the removal has reached J82HQ, while or after
    // its scanner objects are told, until the removal stops it or it comes
    // to the next held sheet. Then the device ends.
    RemovalThenTheBatchGoesOn,
};

struct UnplugCase {
    const char* name;
    UnplugOrder order;
};

// A local server gets no device events: there the device only ends.
std::vector<UnplugCase> UnplugCasesOf(const std::string& road)
{
    const std::vector<UnplugCase> cases = {
        {"the device ended, then the removal was broadcast", UnplugOrder::DeviceFirst},
        {"the removal was handled, then the device ended", UnplugOrder::RemovalFirst},
        {"the removal was handled, the batch went on, then the device ended", UnplugOrder::RemovalThenTheBatchGoesOn},
    };
    return road == "Service" ? cases : std::vector<UnplugCase>{cases.front()};
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// What a client said of the fault, for the run's log: its lines that begin
// with "j82-scan:".
void Say(const std::string& fault, const std::string& errors)
{
    for (size_t at = 0; (at = errors.find("j82-scan: ", at)) != std::string::npos; ++at) {
        std::printf("%s: %s\n", fault.c_str(), errors.substr(at, errors.find('\n', at) - at).c_str());
    }
}

using j82test::ImagesIn;
using j82test::SideImage;

// Pure, and all 200 lines of the side.
bool Whole(const SideImage& image) { return image.pure && image.lines == kLinesPerSide; }

// Sheets as front-and-back pairs, in order, each whole (or, for the sheet
// that stopped on a double feed, each side pure: what came of it); their
// numbers.
std::vector<std::uint16_t> WholeSheets(const std::vector<SideImage>& images, const std::string& what,
                                       std::uint16_t stopped = 0)
{
    std::vector<std::uint16_t> sheets;
    EXPECT_EQ(images.size() % 2, 0u) << what;
    for (std::size_t i = 0; i + 1 < images.size(); i += 2) {
        if (images[i].sheet == stopped && stopped != 0) {
            EXPECT_TRUE(images[i].pure && images[i + 1].pure) << what << ": image " << i;
        } else {
            EXPECT_TRUE(Whole(images[i]) && Whole(images[i + 1])) << what << ": image " << i;
        }
        EXPECT_EQ(images[i].sheet, images[i + 1].sheet) << what << ": image " << i;
        EXPECT_EQ(images[i].side, sim::SheetSide::Front) << what << ": image " << i;
        EXPECT_EQ(images[i + 1].side, sim::SheetSide::Back) << what << ": image " << i;
        sheets.push_back(images[i].sheet);
    }
    return sheets;
}

class HalFaultSoak : public testing::TestWithParam<std::string> {
protected:
    void SetUp() override
    {
        ASSERT_EQ(device.Status(), 0u);
        j82test::RefillFeeder(device.Engine(), {.first = 1, .count = kSheets, .lengthMils = kSheetMils});
        // The installation: raster buffers and J82IP registered, J82LD in
        // the driver folder, J82HQ_NNNN_0.exe registered by the case's
        // switch.
        const ClientRun installed = RunProgram(J82_HAL_INSTALL_PROGRAM, {"--switch", GetParam()});
        ASSERT_EQ(installed.exitCode, 0) << installed.err;
        m_instance = installed.out.substr(0, installed.out.find('\n'));
    }

    void TearDown() override
    {
        // A service runs until it is stopped (one that was killed and not
        // started again is not running: its stop fails, and that is all).
        if (GetParam() == "Service") RunProgram(J82_SERVICE_PROGRAM, {"stop", m_instance});
        // The service ends with its last client or its stop, and leaves
        // nothing named.
        EXPECT_TRUE(j82test::WaitUntil([] { return j82test::ProcessesOfThisRoot(kService).empty(); }, kServiceEndMs))
            << "the HAL service did not end after its last client";
        for (const std::string& left : NamedObjectsLeftBehind()) ADD_FAILURE() << "left behind: " << left;
    }

    std::string Folder(const std::string& name)
    {
        const std::string folder = platform::SystemRoot() + "/" + name;
        mkdir(folder.c_str(), 0700);
        return folder;
    }

    static std::vector<std::string> ScanArgs(const std::string& folder)
    {
        return {"scan", "--source",     "duplex", "--mode", "gray", "--format",
                "raw",  "--resolution", "200",    "--out",  folder};
    }

    // A client run to its end, timed.
    ClientRun Scan(const std::string& folder, std::chrono::milliseconds* took = nullptr)
    {
        const auto start = std::chrono::steady_clock::now();
        ClientRun run = RunClient(ScanArgs(Folder(folder)), 0.2);
        const auto elapsed =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        if (took != nullptr) *took = elapsed;
        EXPECT_LT(elapsed, kScanBound) << folder;
        return run;
    }

    // The batch again with sheets `first` to `last` held at the feed, each
    // until the case lets it go on.
    void LoadTheBatchHolding(std::uint16_t first, std::uint16_t last = kSheets)
    {
        j82test::RefillFeeder(device.Engine(), {.first = 1, .count = kSheets, .lengthMils = kSheetMils},
                              [first, last](std::size_t index, sim::Sheet& sheet) {
                                  if (index + 1 >= first && index + 1 <= last) {
                                      sheet.fault.kind = sim::SheetFaultKind::HeldAtFeed;
                                  }
                              });
    }

    // The held sheet's read is waiting at the feed.
    bool WaitForTheHeldSheet()
    {
        return j82test::WaitUntil([this] { return device.Engine().DelayedRequestCount() == 1; }, 60000);
    }

    // The device tree says the scanner is gone: the removal is broadcast to
    // the services that registered for it, and the broadcast returns once
    // they have handled it.
    void BroadcastTheRemoval() { platform::devices::SetDevicePresent(device.Tree().instanceId, false); }
    // The same beside the case, which goes on once J82HQ has cleared its
    // device-online event: its handler answers once it has queued the code
    // on its scanner objects, which hand it to their drivers at their next
    // call.
    std::jthread BroadcastTheRemovalBeside()
    {
        return std::jthread([this] { BroadcastTheRemoval(); });
    }

    // J82HQ as a service has handled the scanner's removal or arrival once
    // it has switched its device-online event.
    bool WaitUntilTheServiceSees(bool online)
    {
        const std::optional<std::u16string> name = support::DeviceOnlineEventName(device.InterfacePath());
        HANDLE event = name ? OpenEventW(SYNCHRONIZE, FALSE, name->c_str()) : nullptr;
        if (event == nullptr) return false;
        const bool seen = j82test::WaitUntil([&] { return (WaitForSingleObject(event, 0) == WAIT_OBJECT_0) == online; },
                                             kServiceEndMs);
        CloseHandle(event);
        return seen;
    }

    // What all clients of the case wrote covers the batch: every sheet at
    // most once, in the feeder's order, each whole; the sheets not in
    // `lost` all there.
    void ExpectTheBatch(const std::vector<std::vector<SideImage>>& runs, const std::vector<std::uint16_t>& lost,
                        std::uint16_t stopped = 0)
    {
        std::vector<std::uint16_t> sheets;
        for (std::size_t i = 0; i < runs.size(); ++i) {
            const std::vector<std::uint16_t> of = WholeSheets(runs[i], "client " + std::to_string(i + 1), stopped);
            sheets.insert(sheets.end(), of.begin(), of.end());
        }
        std::vector<std::uint16_t> expected;
        for (std::uint16_t n = 1; n <= kSheets; ++n) {
            if (std::find(lost.begin(), lost.end(), n) == lost.end()) expected.push_back(n);
        }
        EXPECT_EQ(sheets, expected);
    }

    sim::InstalledDevice device;
    std::string m_instance;
};

TEST_P(HalFaultSoak, WithoutAFaultTheBatchArrivesWholeThroughTheService)
{
    const ClientRun run = Scan("scan");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(Contains(run.err, "page 4 done")) << run.err;
    ExpectTheBatch({ImagesIn(platform::SystemRoot() + "/scan")}, {});
}

TEST_P(HalFaultSoak, AnEmptyFeederFailsWithItsCodeAndTheNextBatchScans)
{
    sim::FeederControl(device.Engine()).Empty();
    const ClientRun empty = Scan("empty");
    EXPECT_EQ(empty.exitCode, 1);
    EXPECT_TRUE(Contains(empty.err, "the scan failed: 7:")) << empty.err;
    Say("empty feeder", empty.err);
    EXPECT_TRUE(ImagesIn(platform::SystemRoot() + "/empty").empty());

    j82test::LoadSheets(device.Engine(), {.first = 1, .count = kSheets, .lengthMils = kSheetMils});
    const ClientRun next = Scan("next");
    ASSERT_EQ(next.exitCode, 0) << next.err;
    ExpectTheBatch({ImagesIn(platform::SystemRoot() + "/next")}, {});
}

TEST_P(HalFaultSoak, AJamEndsTheBatchWithItsCodeAndTheNextBatchTakesTheSheetsBehindIt)
{
    sim::FeederControl(device.Engine()).ArmFault(1, {sim::SheetFaultKind::Jam, sim::SheetSide::Back, 100});
    const ClientRun jammed = Scan("jammed");
    EXPECT_EQ(jammed.exitCode, 1);
    EXPECT_TRUE(Contains(jammed.err, "the scan failed: ")) << jammed.err;
    Say("jam", jammed.err);
    const ClientRun next = Scan("next");
    ASSERT_EQ(next.exitCode, 0) << next.err;
    // The jammed sheet is taken out by hand: it is the one page missing.
    ExpectTheBatch({ImagesIn(platform::SystemRoot() + "/jammed"), ImagesIn(platform::SystemRoot() + "/next")}, {2});
}

TEST_P(HalFaultSoak, ADoubleFeedIsSaidWithItsCodeAndTheBatchGoesOnWithTheNextSheet)
{
    // Stop and continue: the sheet fed double ends its page with what came
    // of it, the batch resumes with the next sheet.
    sim::FeederControl(device.Engine())
        .ArmFault(1, {sim::SheetFaultKind::DoubleFeedInRead, sim::SheetSide::Front, 100});
    const ClientRun fed = Scan("fed");
    ASSERT_EQ(fed.exitCode, 0) << fed.err;
    EXPECT_TRUE(Contains(fed.err, "page 2 Front: 70: ")) << fed.err;
    Say("double feed", fed.err);
    ExpectTheBatch({ImagesIn(platform::SystemRoot() + "/fed")}, {}, 2);
}

TEST_P(HalFaultSoak, AnUnplugMidBatchFailsWithTheDriversCodeAndAfterTheReplugTheRestScans)
{
    const std::vector<UnplugCase> cases = UnplugCasesOf(GetParam());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const UnplugCase& c = cases[i];
        SCOPED_TRACE(c.name);
        const std::string unplugged = "unplugged-" + std::to_string(i + 1);
        const std::string next = "next-" + std::to_string(i + 1);
        LoadTheBatchHolding(kHeldSheet);
        ClientProgram client(ScanArgs(Folder(unplugged)), 0.2);
        ASSERT_TRUE(WaitForTheHeldSheet()) << client.RestOfOutput();
        const auto start = std::chrono::steady_clock::now();
        std::jthread removal;
        switch (c.order) {
        case UnplugOrder::DeviceFirst:
            device.Engine().Unplug();
            BroadcastTheRemoval();
            break;
        case UnplugOrder::RemovalFirst:
            removal = BroadcastTheRemovalBeside();
            EXPECT_TRUE(WaitUntilTheServiceSees(false));
            device.Engine().Unplug();
            break;
        case UnplugOrder::RemovalThenTheBatchGoesOn:
            removal = BroadcastTheRemovalBeside();
            EXPECT_TRUE(WaitUntilTheServiceSees(false));
            EXPECT_EQ(device.Engine().ReleaseDelayed(), 1u);
            EXPECT_TRUE(j82test::WaitUntil([&] { return client.Ended() || device.Engine().DelayedRequestCount() == 1; },
                                           60000));
            device.Engine().Unplug();
            break;
        }
        EXPECT_EQ(client.Wait(), 1);
        EXPECT_LT(std::chrono::steady_clock::now() - start, kScanBound);
        if (removal.joinable()) removal.join();
        EXPECT_TRUE(Contains(client.Errors(), kLostScanner)) << client.Errors();
        Say(std::string("unplug (") + c.name + ")", client.Errors());
        device.Replug();
        if (GetParam() == "Service") {
            EXPECT_TRUE(WaitUntilTheServiceSees(true));
        }

        // The scanner starts afresh with an empty feeder: the sheets not
        // scanned yet go back in, the one that was in it included. The held
        // sheet came only when the batch went on after the removal.
        const std::vector<SideImage> before = ImagesIn(platform::SystemRoot() + "/" + unplugged);
        const auto scanned = static_cast<std::uint16_t>(WholeSheets(before, "before").size());
        EXPECT_GE(scanned, kHeldSheet - 1);
        EXPECT_LE(scanned, c.order == UnplugOrder::RemovalThenTheBatchGoesOn ? kHeldSheet : kHeldSheet - 1);
        if (scanned < kSheets) {
            j82test::LoadSheets(device.Engine(), {.first = static_cast<std::uint16_t>(scanned + 1),
                                                  .count = static_cast<std::size_t>(kSheets - scanned),
                                                  .lengthMils = kSheetMils});
        }
        const ClientRun rest = Scan(next);
        ASSERT_EQ(rest.exitCode, 0) << rest.err;
        ExpectTheBatch({before, ImagesIn(platform::SystemRoot() + "/" + next)}, {});
    }
}

TEST_P(HalFaultSoak, AClientKilledMidBatchIsReleasedAndTheNextClientScansTheRest)
{
    // Killed while the third sheet's read waits at the feed; that sheet
    // then goes on into the call of a client that is gone (the sheet in
    // flight), the last one is the next client's.
    LoadTheBatchHolding(kHeldSheet, kHeldSheet);
    ClientProgram client(ScanArgs(Folder("killed")), 0.2);
    ASSERT_TRUE(WaitForTheHeldSheet()) << client.RestOfOutput();
    client.Signal(SIGKILL);
    EXPECT_EQ(client.Wait(), -1);
    EXPECT_EQ(device.Engine().ReleaseDelayed(), 1u);

    // The killed client's last call may still be in the driver, waiting for
    // the device, when the next client comes. The service's thread serves
    // the next client's calls inside that wait, so one of them that waits
    // for the scanner holds the killed client's call up until it is told
    // the scanner is in use; then that call ends, its client's hold goes,
    // and the next client started again scans.
    std::chrono::milliseconds took{};
    ClientRun next;
    int refused = 0;
    for (;; ++refused) {
        std::chrono::milliseconds attempt{};
        next = Scan("next", &attempt);
        took += attempt;
        if (next.exitCode == 0 || refused == kInUseRefusals || !Contains(next.err, "(the scanner is in use)")) break;
        EXPECT_TRUE(ImagesIn(platform::SystemRoot() + "/next").empty()) << next.err;
    }
    ASSERT_EQ(next.exitCode, 0) << next.err;
    EXPECT_LT(took, kScanBound);
    const std::vector<SideImage> before = ImagesIn(platform::SystemRoot() + "/killed");
    const std::vector<SideImage> after = ImagesIn(platform::SystemRoot() + "/next");
    const std::uint16_t inFlight = static_cast<std::uint16_t>(WholeSheets(before, "killed").size() + 1);
    const std::vector<std::uint16_t> rest = WholeSheets(after, "after");
    ExpectTheBatch({before, after}, rest.empty() || rest.front() == inFlight ? std::vector<std::uint16_t>{}
                                                                             : std::vector<std::uint16_t>{inFlight});
    std::printf("client killed: the next client scanned in %lld ms, told %d times that the scanner was in use\n",
                static_cast<long long>(took.count()), refused);
}

TEST_P(HalFaultSoak, AKilledServiceFailsItsClientAndTheNextCreationStartsANewOne)
{
    // Killed while the third sheet's read waits at the feed.
    LoadTheBatchHolding(kHeldSheet, kHeldSheet);
    ClientProgram client(ScanArgs(Folder("orphaned")), 0.2);
    ASSERT_TRUE(WaitForTheHeldSheet()) << client.RestOfOutput();
    const std::vector<int> services = j82test::ProcessesOfThisRoot(kService);
    ASSERT_EQ(services.size(), 1u);
    ::kill(services.front(), SIGKILL);
    device.Engine().ReleaseDelayed();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(client.Wait(), 1);
    EXPECT_LT(std::chrono::steady_clock::now() - start, kScanBound);
    // The failed call's HRESULT with the system's text for it.
    EXPECT_TRUE(Contains(client.Errors(), "the scan failed: The object invoked has disconnected from its clients (0x"))
        << client.Errors();
    Say("service killed", client.Errors());

    const ClientRun next = Scan("next");
    ASSERT_EQ(next.exitCode, 0) << next.err;
    const std::vector<int> now = j82test::ProcessesOfThisRoot(kService);
    EXPECT_TRUE(now.empty() || now.front() != services.front());
    const std::vector<SideImage> before = ImagesIn(platform::SystemRoot() + "/orphaned");
    const std::vector<SideImage> after = ImagesIn(platform::SystemRoot() + "/next");
    const std::uint16_t inFlight = static_cast<std::uint16_t>(WholeSheets(before, "orphaned").size() + 1);
    const std::vector<std::uint16_t> rest = WholeSheets(after, "after");
    ExpectTheBatch({before, after}, rest.empty() || rest.front() == inFlight ? std::vector<std::uint16_t>{}
                                                                             : std::vector<std::uint16_t>{inFlight});
}

INSTANTIATE_TEST_SUITE_P(Host, HalFaultSoak, testing::Values(std::string("RegServer"), std::string("Service")),
                         [](const testing::TestParamInfo<std::string>& info) { return info.param; });

}  // namespace
}  // namespace scanclienttest::halsoak
