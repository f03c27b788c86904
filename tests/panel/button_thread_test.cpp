// The button thread: one per scanner across driver objects and processes,
// stopped within the thread wait, and back on its device after the device
// refused its waits.
#include <chrono>
#include <thread>

#include "driver/api/lld_result_codes.h"
#include "driver/session/button_thread_context.h"
#include "driver/session/device_object_names.h"
#include "driver/session/process_session_state.h"
#include "platform/sync/sync.h"
#include "tests/common/named_processes/named_processes.h"
#include "tests/panel/panel_fixture.h"

namespace paneltest {
namespace {

constexpr BYTE kPresses = 0x80;

class ButtonThreadTest : public PanelTest {
protected:
    // The connections the device events were delivered on, in order.
    std::vector<sim::ConnectionId> EventConnections() const
    {
        std::vector<sim::ConnectionId> connections;
        for (const auto& e : SimLog()) {
            if (e.phase == sim::LogPhase::Event) connections.push_back(e.connection);
        }
        return connections;
    }
    static std::u16string NotResponding(const std::u16string& call, DWORD wait)
    {
        return call + u" failed because button thread is not responding for " +
               platform::Utf8ToUtf16(std::to_string(wait)) + u"mS";
    }
    bool ButtonThreadEventIsFree() const
    {
        HANDLE event = OpenEventW(SYNCHRONIZE | EVENT_MODIFY_STATE, FALSE, ButtonThreadEventName(Path()).c_str());
        if (event == nullptr) return false;
        const bool free = WaitForSingleObject(event, 0) == WAIT_OBJECT_0;
        if (free) SetEvent(event);
        CloseHandle(event);
        return free;
    }
};

TEST_F(ButtonThreadTest, TwoDriverObjectsShareOneThreadOnItsOwnHandle)
{
    auto first = OpenLocked();
    ASSERT_TRUE(ProcessSession().buttonThreadRunning);
    HANDLE thread = ProcessSession().hButtonThread;
    auto second = std::make_unique<PanelDriver>(Path());
    ASSERT_EQ(second->OpenScanner(), LLD_ERR_OK);
    EXPECT_EQ(ProcessSession().hButtonThread, thread);
    // One wait pending: the thread's, not one per object.
    EXPECT_TRUE(WaitForTheEventWait());
    EXPECT_EQ(device.Engine().PendingRequestCount(), 1u);

    // A press reaches both objects' latch; the first poll takes it.
    ASSERT_NO_FATAL_FAILURE(RaiseEvent(kPresses, {3}, 0));
    EXPECT_EQ(second->Lock(0), LLD_ERR_IN_USE);  // the lock is first's
    DWORD state = 0;
    EXPECT_EQ(PollButton(*first, u"/Scanner/Buttons/List/Item[@ID=\"Button3\"]", state), LLD_ERR_OK);
    EXPECT_EQ(state, 1u);

    // The first object closed and destroyed: the thread goes on for the other.
    EXPECT_EQ(first->CloseScanner(), LLD_ERR_OK);
    first.reset();
    EXPECT_TRUE(ProcessSession().buttonThreadRunning);
    ASSERT_NO_FATAL_FAILURE(RaiseEvent(kPresses, {2}, 0));
    EXPECT_EQ(ButtonLatchCopy()[2], 1);
    EXPECT_EQ(second->CloseScanner(), LLD_ERR_OK);
    EXPECT_FALSE(ProcessSession().buttonThreadRunning);
}

TEST_F(ButtonThreadTest, AThreadInAnotherProcessKeepsThisOneFromStarting)
{
    const std::string name = platform::Utf16ToUtf8(ButtonThreadEventName(Path()));
    HANDLE readyEvent = CreateEventW(nullptr, TRUE, FALSE, u"J82ButtonHolderReady");
    HANDLE doneEvent = CreateEventW(nullptr, TRUE, FALSE, u"J82ButtonHolderDone");
    // The child takes the button-thread event as a running button thread
    // does, and gives it back as that thread ends.
    j82test::NamedHelper holder("create-event " + name + " auto set wait " + name +
                                " 0 signalled open-event J82ButtonHolderReady 0x100002 set J82ButtonHolderReady "
                                "open-event J82ButtonHolderDone 0x100000 wait J82ButtonHolderDone 600000 signalled "
                                "set " +
                                name);
    ASSERT_TRUE(holder.Started());
    ASSERT_EQ(WaitForSingleObject(readyEvent, 300000), WAIT_OBJECT_0);

    auto driver = std::make_unique<PanelDriver>(Path());
    ASSERT_EQ(driver->OpenScanner(), LLD_ERR_OK);
    EXPECT_FALSE(ProcessSession().buttonThreadRunning);
    EXPECT_EQ(device.Engine().PendingRequestCount(), 0u);
    EXPECT_EQ(driver->CloseScanner(), LLD_ERR_OK);

    SetEvent(doneEvent);
    EXPECT_EQ(holder.Finish(), 0u);
    ASSERT_EQ(driver->OpenScanner(), LLD_ERR_OK);
    EXPECT_TRUE(ProcessSession().buttonThreadRunning);
    EXPECT_EQ(driver->CloseScanner(), LLD_ERR_OK);
    CloseHandle(readyEvent);
    CloseHandle(doneEvent);
}

TEST_F(ButtonThreadTest, TheLastCloseStopsTheThreadWithinTheThreadWait)
{
    auto driver = OpenLocked();
    ASSERT_TRUE(WaitForTheEventWait());
    const std::weak_ptr<ButtonThreadContext> context = ProcessSession().buttonThread;
    ASSERT_FALSE(context.expired());
    const DWORD start = GetTickCount();
    EXPECT_EQ(driver->CloseScanner(), LLD_ERR_OK);
    EXPECT_LT(GetTickCount() - start, driver->ThreadWait());
    EXPECT_TRUE(context.expired());  // the thread ended and let go of it, not left behind
    EXPECT_FALSE(Logged(NotResponding(u"CloseScanner", driver->ThreadWait())));
    // Its wait was cancelled and the event given back.
    EXPECT_TRUE(WaitUntil([&] { return device.Engine().PendingRequestCount() == 0; }, 10000));
    EXPECT_TRUE(ButtonThreadEventIsFree());
}

TEST_F(ButtonThreadTest, AThreadGivenUpByTheOpenIsWaitedForAndNotLeftRunning)
{
    auto driver = std::make_unique<PanelDriver>(Path());
    // No time to connect its device handle: the open gives the thread up,
    // tells it to end, and keeps it while it has not ended yet. A busy
    // machine may hold the open back until the thread's wait is pending
    // after all; that thread started, so it is stopped and the open tried
    // again.
    driver->SetThreadWait(0);
    ASSERT_EQ(driver->OpenScanner(), LLD_ERR_OK);
    for (int retry = 0; retry < 20 && ProcessSession().buttonThreadRunning; ++retry) {
        driver->SetThreadWait(sessiontest::RealTimeWait(10000));
        ASSERT_EQ(driver->CloseScanner(), LLD_ERR_OK);
        driver->SetThreadWait(0);
        ASSERT_EQ(driver->OpenScanner(), LLD_ERR_OK);
    }
    EXPECT_FALSE(ProcessSession().buttonThreadRunning);
    EXPECT_EQ(ProcessSession().hButtonThread, nullptr);
    EXPECT_LE(ProcessSession().endingButtonThreads.size(), 1u);

    // The last close waits for it within the thread wait.
    driver->SetThreadWait(sessiontest::RealTimeWait(10000));
    EXPECT_EQ(driver->CloseScanner(), LLD_ERR_OK);
    EXPECT_TRUE(ProcessSession().endingButtonThreads.empty());
    EXPECT_FALSE(Logged(NotResponding(u"CloseScanner", driver->ThreadWait())));
    EXPECT_TRUE(WaitUntil([&] { return device.Engine().PendingRequestCount() == 0; }, 10000));
    EXPECT_TRUE(ButtonThreadEventIsFree());

    // The next open starts a thread of its own.
    ASSERT_EQ(driver->OpenScanner(), LLD_ERR_OK);
    EXPECT_TRUE(ProcessSession().buttonThreadRunning);
    EXPECT_EQ(driver->CloseScanner(), LLD_ERR_OK);
}

TEST_F(ButtonThreadTest, RefusedWaitsReopenTheDeviceAtABoundedPace)
{
    struct Row {
        const char* what;
        DWORD error;
    };
    for (const Row r :
         {Row{"device not connected", ERROR_DEVICE_NOT_CONNECTED}, Row{"access denied", ERROR_ACCESS_DENIED}}) {
        SCOPED_TRACE(r.what);
        auto driver = OpenLocked();
        ASSERT_TRUE(WaitForTheEventWait());
        sim::CommandLog::Instance().Clear();
        // The wait under way ends with an event; the next 30 are refused.
        device.Engine().FailEventWaits(r.error, 30);
        const std::uint64_t before = device.Engine().EventWaitsIssued();
        ASSERT_NO_FATAL_FAILURE(RaiseEvent(0, {}, 0));
        // 30 refusals with a 100 ms back-off each take 3000 ms (300 ms real):
        // a thread that spun would have used them up at once.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_LT(device.Engine().EventWaitsIssued() - before, 25u);
        // Each refusal closed the thread's handle and opened a new one; once
        // the device takes waits again a press is latched.
        ASSERT_TRUE(WaitUntil([&] { return device.Engine().EventWaitsIssued() - before >= 31; }, 20000));
        // Then it is back on the device: a press is latched again.
        ASSERT_TRUE(WaitUntil([&] { return device.Engine().EventWaitsIssued() - before >= 30; }, 20000));
        ASSERT_NO_FATAL_FAILURE(RaiseEvent(kPresses, {2}, 0));
        EXPECT_EQ(ButtonLatchCopy()[2], 1);
        const auto events = EventConnections();
        ASSERT_EQ(events.size(), 2u);
        EXPECT_NE(events[0], events[1]);  // delivered on a handle opened anew
        ClearButtonLatch();
        EXPECT_EQ(driver->CloseScanner(), LLD_ERR_OK);
    }
}

}  // namespace
}  // namespace paneltest
