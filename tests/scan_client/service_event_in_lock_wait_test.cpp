// A service event that comes while one client of J82HQ waits for the
// scanner's lock, and another client arrives inside that wait, across real
// processes: J82HQ installed by the real j82-hal-install as a service of the
// system root's service manager (started by COM), three clients of its
// own, and the event sent through the service manager as j82-service sends
// it. Client A locks and holds the lock; client B asks for it with a long
// time-out, so the service's thread waits inside B's call for as long as A
// holds it, serving the other clients' calls meanwhile; then the event
// comes, and client C creates its object and opens the scanner inside that
// wait. The window stays open until the test lets A go.
//
// The service must answer the event at once, serve C's creation and open
// inside B's wait, and let every client end; then the next scan takes the
// whole batch and a stop ends the service.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <functional>
#include <future>
#include <thread>

#include "platform/base/system_root.h"
#include "platform/base/wide_string.h"
#include "platform/devices/device_notifications.h"
#include "platform/devices/device_tree.h"
#include "platform/services/service_manager.h"
#include "platform/sync/sync.h"
#include "sim/installed_device.h"
#include "tests/common/feeder/feeder_sheets.h"
#include "tests/common/root_processes.h"
#include "tests/common/side_images/side_images.h"
#include "tests/scan_client/client_program.h"
#include "tests/scan_client/named_leftovers.h"

namespace scanclienttest::eventinlockwait {
namespace {

constexpr std::uint16_t kSheets = 4;
constexpr std::uint32_t kSheetMils = 1000;  // 200 lines at 200 dpi
constexpr std::uint32_t kLinesPerSide = 200;
constexpr const char* kService = "J82HQ_";
constexpr int kServiceEndMs = 20000;
// A handler must answer at once; the service manager would wait 30 s.
constexpr auto kAnswerBound = std::chrono::seconds(1);
// B's wait for the lock: longer than the whole case.
constexpr const char* kLongLockWaitMs = "40000";
constexpr const char* kLockWaitMs = "10000";
// How long a client may take to get where the case waits for it.
constexpr DWORD kStepMs = 20000;

// One event of the service manager, sent to the instance's service (or
// broadcast, for a device event); true with the handler's answer 0.
struct ServiceEvent {
    const char* name;
    std::function<bool(const std::u16string& service, const sim::InstalledDevice& device)> send;
};

const ServiceEvent kEvents[] = {
    {"SessionLock",
     [](const std::u16string& service, const sim::InstalledDevice&) {
         DWORD answer = 1;
         const bool sent = platform::SendServiceSessionChange(service, 7, 1, answer);
         return sent && answer == 0;
     }},
    {"PowerSuspend",
     [](const std::u16string& service, const sim::InstalledDevice&) {
         DWORD answer = 1;
         const bool sent = platform::SendServicePowerEvent(service, PBT_APMSUSPEND, answer);
         return sent && answer == 0;
     }},
    {"OwnDeviceArrival",
     [](const std::u16string&, const sim::InstalledDevice& device) {
         return platform::devices::BroadcastDeviceInterfaceEvent(DBT_DEVICEARRIVAL, platform::devices::kStillImageClass,
                                                                 device.InterfacePath()) == 1;
     }},
};

void PrintTo(const ServiceEvent& event, std::ostream* out) { *out << event.name; }

HANDLE NamedEvent(const std::string& name) { return CreateEventW(nullptr, TRUE, FALSE, platform::Widen(name).c_str()); }

// A lock waiter (tests/scan_client/lock_waiter.cpp) and its events: it
// opens and sets "opened", asks for the lock once "go" is set, and with a
// "release" event holds a lock it got until that is set.
class Waiter {
public:
    Waiter(const std::string& name, const char* lockWaitMs, bool holds)
        : m_opened(NamedEvent("Local\\J82Test" + name + "Opened")),
          m_go(NamedEvent("Local\\J82Test" + name + "Go")),
          m_release(NamedEvent("Local\\J82Test" + name + "Release"))
    {
        std::vector<std::string> args{"Local\\J82Test" + name + "Opened", "Local\\J82Test" + name + "Go", lockWaitMs};
        if (holds) args.push_back("Local\\J82Test" + name + "Release");
        m_program = std::make_unique<ClientProgram>(J82_LOCK_WAITER_PROGRAM, args, 1.0);
    }
    ~Waiter()
    {
        SetEvent(m_release);
        SetEvent(m_go);
        m_program.reset();
        CloseHandle(m_release);
        CloseHandle(m_go);
        CloseHandle(m_opened);
    }
    Waiter(const Waiter&) = delete;
    Waiter& operator=(const Waiter&) = delete;

    bool Opened(DWORD ms = kStepMs) { return WaitForSingleObject(m_opened, ms) == WAIT_OBJECT_0; }
    void Go() { SetEvent(m_go); }
    void Release() { SetEvent(m_release); }
    ClientProgram& Program() { return *m_program; }

private:
    HANDLE m_opened;
    HANDLE m_go;
    HANDLE m_release;
    std::unique_ptr<ClientProgram> m_program;
};

// The HAL installed by "Service" beside a served simulated J82.
class ServiceRoad : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(device.Status(), 0u);
        j82test::RefillFeeder(device.Engine(), {.first = 1, .count = kSheets, .lengthMils = kSheetMils});
        const ClientRun installed = RunProgram(J82_HAL_INSTALL_PROGRAM, {"--switch", "Service"});
        ASSERT_EQ(installed.exitCode, 0) << installed.err;
        m_instance = installed.out.substr(0, installed.out.find('\n'));
    }

    void TearDown() override
    {
        // A service that hangs ends only by force; its clients with it.
        if (HasFailure()) {
            for (const int pid : j82test::ProcessesOfThisRoot(kService)) ::kill(pid, SIGKILL);
            return;
        }
        for (const std::string& left : NamedObjectsLeftBehind()) ADD_FAILURE() << "left behind: " << left;
    }

    std::string Folder(const std::string& name)
    {
        const std::string folder = platform::SystemRoot() + "/" + name;
        mkdir(folder.c_str(), 0700);
        return folder;
    }

    sim::InstalledDevice device;
    std::string m_instance;
};

class ServiceEventInLockWait : public ServiceRoad, public testing::WithParamInterface<ServiceEvent> {};

TEST_P(ServiceEventInLockWait, IsAnsweredAtOnceAndEveryClientEndsAndTheNextScanAndAStopWork)
{
    // A and B open while the scanner is free; A locks and holds the lock.
    Waiter a("A", kLockWaitMs, true);
    ASSERT_TRUE(a.Opened()) << a.Program().RestOfOutput();
    Waiter b("B", kLongLockWaitMs, false);
    ASSERT_TRUE(b.Opened()) << b.Program().RestOfOutput();
    a.Go();
    ASSERT_EQ(a.Program().Line(kStepMs), "lock 0x00000000");

    // B asks for the lock: the service's thread waits inside B's call.
    b.Go();
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));

    // The event, answered while B still waits.
    auto sent = std::async(std::launch::async, [this] { return GetParam().send(platform::Widen(m_instance), device); });
    const bool answeredInTime = sent.wait_for(kAnswerBound) == std::future_status::ready;
    EXPECT_TRUE(answeredInTime) << "the event was not answered within a second while a client waited for the lock";
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));

    // C's creation and open run inside B's wait.
    Waiter c("C", kLockWaitMs, false);
    const bool cOpened = c.Opened();
    EXPECT_TRUE(cOpened) << "a client's creation and open inside another client's lock wait did not end";
    EXPECT_TRUE(sent.get()) << "the event failed";
    ASSERT_TRUE(answeredInTime && cOpened);

    // C waits for the lock inside B's wait; A lets go, and C, the innermost
    // waiter, gets it; then B gets it, or its time runs out.
    c.Go();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    a.Release();
    EXPECT_EQ(c.Program().Line(kStepMs), "lock 0x00000000");
    const std::string bSaid = b.Program().Line(60000);
    EXPECT_TRUE(bSaid == "lock 0x00000000" || bSaid == "lock 0x000000AA") << bSaid;
    EXPECT_EQ(a.Program().Wait(), 0) << a.Program().Errors();
    EXPECT_EQ(b.Program().Wait(), 0) << b.Program().Errors();
    EXPECT_EQ(c.Program().Wait(), 0) << c.Program().Errors();

    // The next scan takes the whole batch.
    const ClientRun next = RunClient({"scan", "--source", "duplex", "--mode", "gray", "--format", "raw", "--resolution",
                                      "200", "--out", Folder("next")},
                                     0.2);
    ASSERT_EQ(next.exitCode, 0) << next.err;
    const std::vector<j82test::SideImage> images = j82test::ImagesIn(platform::SystemRoot() + "/next");
    ASSERT_EQ(images.size(), 2u * kSheets);
    for (std::size_t i = 0; i < images.size(); ++i) {
        EXPECT_TRUE(images[i].pure && images[i].lines == kLinesPerSide) << "image " << i;
        EXPECT_EQ(images[i].sheet, i / 2 + 1) << "image " << i;
    }

    // And a stop ends the service.
    const ClientRun stopped = RunProgram(J82_SERVICE_PROGRAM, {"stop", m_instance});
    EXPECT_EQ(stopped.exitCode, 0) << stopped.err;
    EXPECT_TRUE(j82test::WaitUntil([] { return j82test::ProcessesOfThisRoot(kService).empty(); }, kServiceEndMs))
        << "the HAL service did not end after its stop";
}

// A service that registered for device events and then died: the tool
// says that it did not answer, and fails.
TEST_F(ServiceRoad, ADeviceEventThatAServiceDidNotAnswerIsSaidAndFails)
{
    ASSERT_EQ(RunProgram(J82_SERVICE_PROGRAM, {"start", m_instance}).exitCode, 0);
    ASSERT_TRUE(j82test::WaitUntil(
        [this] {
            return RunProgram(J82_SERVICE_PROGRAM, {"query", m_instance}).out.find(" running ") != std::string::npos;
        },
        kServiceEndMs));
    const ClientRun answered =
        RunProgram(J82_SERVICE_PROGRAM, {"device", "arrival", platform::Narrow(device.InterfacePath())});
    EXPECT_EQ(answered.exitCode, 0) << answered.err;
    EXPECT_EQ(answered.out, "1 service(s) answered\n");

    const std::vector<int> services = j82test::ProcessesOfThisRoot(kService);
    ASSERT_EQ(services.size(), 1u);
    ::kill(services.front(), SIGKILL);
    ASSERT_TRUE(j82test::WaitUntil([] { return j82test::ProcessesOfThisRoot(kService).empty(); }, kServiceEndMs));
    const ClientRun silent =
        RunProgram(J82_SERVICE_PROGRAM, {"device", "arrival", platform::Narrow(device.InterfacePath())});
    EXPECT_EQ(silent.exitCode, 1);
    EXPECT_EQ(silent.out, "0 service(s) answered\n");
    EXPECT_NE(silent.err.find("j82-service: the service " + m_instance + " did not answer (error "), std::string::npos)
        << silent.err;
}

INSTANTIATE_TEST_SUITE_P(Event, ServiceEventInLockWait, testing::ValuesIn(kEvents),
                         [](const testing::TestParamInfo<ServiceEvent>& info) { return info.param.name; });

}  // namespace
}  // namespace scanclienttest::eventinlockwait
