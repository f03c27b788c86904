#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "driver/api/lld_control_codes.h"
#include "driver/api/lld_result_codes.h"
#include "driver/session/process_session_state.h"
#include "platform/sync/sync.h"
#include "tests/common/session/session_fixture.h"

namespace sessiontest {
namespace {

constexpr std::uint8_t kResetFWNew = 0xFF;

using SessionEventsTest = SessionTest;

DWORD StatusRequest(TestDriver& driver)
{
    BYTE out[4] = {};
    size_t size = sizeof out;
    return driver.DoControlCode(PYRLLD_CC_STATUS, nullptr, nullptr, nullptr, 0, out, &size);
}

// The state a status request reports.
DWORD ReportedStatus(TestDriver& driver)
{
    BYTE out[4] = {};
    size_t size = sizeof out;
    if (driver.DoControlCode(PYRLLD_CC_STATUS, nullptr, nullptr, nullptr, 0, out, &size) != LLD_ERR_OK) return 0xFF;
    return static_cast<DWORD>(out[0]) | (static_cast<DWORD>(out[1]) << 8);
}

TEST_F(SessionEventsTest, ResumeResetsTheFirmwareAndClearsTheButtonLatch)
{
    auto driver = NewDriver();
    ASSERT_EQ(driver->OpenScanner(), LLD_ERR_OK);
    {
        SessionLockGuard guard(ButtonCriticalSection());
        ProcessSession().buttonLatch.fill(1);
        ProcessSession().buttonLatch[15] = 2;
    }
    driver->Engine().m_dwTimeout = 4321;
    sim::CommandLog::Instance().Clear();
    EXPECT_EQ(driver->Session(0x4112), LLD_ERR_OK);
    EXPECT_EQ(ButtonLatchCopy(), (std::array<BYTE, 16>{}));
    EXPECT_EQ(Commands(kResetFWNew), 1u);
    // The running call's timeout is back once the reset is sent.
    EXPECT_EQ(driver->Engine().m_dwTimeout, 4321u);
    EXPECT_EQ(driver->Status(), 1u);

    // The reset's own timeout is 1000 ms, not the running call's: the
    // time-out this part waits for keeps the scale.
    j82test::ScopedDeviceWaitFloor quickTimeouts{0, 0};
    sim::PhaseFault stall;
    stall.phase = sim::Phase::Command;
    stall.kind = sim::FaultKind::NeverComplete;
    stall.opcode = kResetFWNew;
    device.Engine().InjectFault(stall);
    driver->Engine().m_dwTimeout = 60000;
    const DWORD start = GetTickCount();
    EXPECT_EQ(driver->Session(0x4112), LLD_ERR_OK);
    const DWORD elapsed = GetTickCount() - start;
    EXPECT_GE(elapsed, 980u);
    EXPECT_LT(elapsed, 10000u);
    EXPECT_EQ(driver->Engine().m_dwTimeout, 60000u);
    device.Engine().ClearFaults();
    EXPECT_EQ(driver->CloseScanner(), LLD_ERR_OK);
}

TEST_F(SessionEventsTest, ArrivalClosesTheHandleAndTheNextRequestReopensIt)
{
    auto driver = NewDriver();
    ASSERT_EQ(driver->OpenScanner(), LLD_ERR_OK);
    ASSERT_EQ(driver->Lock(1000), LLD_ERR_OK);
    EXPECT_EQ(driver->Session(0x8000), LLD_ERR_OK);
    EXPECT_FALSE(driver->DeviceOpen());
    EXPECT_EQ(driver->Status(), 2u);
    EXPECT_FALSE(SemaphoreIsFree(SemaphoreName()));

    sim::CommandLog::Instance().Clear();
    EXPECT_EQ(StatusRequest(*driver), LLD_ERR_OK);
    EXPECT_TRUE(driver->DeviceOpen());
    EXPECT_GT(PipeResets(), 0u);  // reopened with a drain
    // Unknown codes do nothing.
    EXPECT_EQ(driver->Session(0x1234), LLD_ERR_OK);
    EXPECT_TRUE(driver->DeviceOpen());
    EXPECT_EQ(driver->CloseScanner(), LLD_ERR_OK);
}

TEST_F(SessionEventsTest, AHandleClosedWithoutASessionEventIsReopenedByTheNextRequestToo)
{
    auto driver = NewDriver();
    ASSERT_EQ(driver->OpenScanner(), LLD_ERR_OK);
    ASSERT_EQ(driver->Lock(1000), LLD_ERR_OK);
    driver->CloseDeviceHandle();
    ASSERT_FALSE(driver->DeviceOpen());
    sim::CommandLog::Instance().Clear();
    EXPECT_EQ(StatusRequest(*driver), LLD_ERR_OK);
    EXPECT_TRUE(driver->DeviceOpen());
    EXPECT_GT(PipeResets(), 0u);  // reopened with a drain
    EXPECT_TRUE(driver->GetCommandFlag() == driver->Engine().m_bTrayHeightSupported);
    EXPECT_EQ(driver->CloseScanner(), LLD_ERR_OK);
}

TEST_F(SessionEventsTest, RemovalStopsTheButtonThreadAndALaterOpenStartsAnother)
{
    // The thread opens its own device handle before it reports its start:
    // the thread wait (1000 ms) lasts 100 ms here.
    j82test::ScopedTimeScale threadScale{0.1};
    auto driver = NewDriver();
    ASSERT_EQ(driver->OpenScanner(), LLD_ERR_OK);
    ASSERT_TRUE(ProcessSession().buttonThreadRunning);
    HANDLE thread = ProcessSession().hButtonThread;
    ASSERT_NE(thread, nullptr);

    // 0, not 0x8002: the thread ended within the thread wait (1000 ms).
    EXPECT_EQ(driver->Session(0x8004), LLD_ERR_OK);
    EXPECT_FALSE(driver->DeviceOpen());
    EXPECT_FALSE(ProcessSession().buttonThreadRunning);
    EXPECT_EQ(ProcessSession().hButtonThread, nullptr);

    // The button-thread event is free again: the next opener runs a thread.
    auto second = NewDriver();
    ASSERT_EQ(second->OpenScanner(), LLD_ERR_OK);
    EXPECT_TRUE(ProcessSession().buttonThreadRunning);
    EXPECT_EQ(driver->CloseScanner(), LLD_ERR_OK);
    EXPECT_TRUE(ProcessSession().buttonThreadRunning);  // not the last close
    EXPECT_EQ(second->CloseScanner(), LLD_ERR_OK);
    EXPECT_FALSE(ProcessSession().buttonThreadRunning);
}

// Forced arrivals beside running requests: a close waits for the command in
// flight, a request that finds the handle closed reopens it, and once the
// events stop the session works as before.
TEST_F(SessionEventsTest, ArrivalsBesideRequestsNeverBreakTheSession)
{
    auto driver = NewDriver();
    ASSERT_EQ(driver->OpenScanner(), LLD_ERR_OK);
    ASSERT_EQ(driver->Lock(1000), LLD_ERR_OK);
    std::atomic<bool> stop{false};
    std::atomic<int> unexpected{0};
    std::thread requests([&] {
        for (int i = 0; i < 40; ++i) {
            const DWORD reported = ReportedStatus(*driver);
            if (reported != 1 && reported != 2) ++unexpected;
        }
        stop = true;
    });
    while (!stop) {
        EXPECT_EQ(driver->Session(0x8000), LLD_ERR_OK);
        Sleep(1);
    }
    requests.join();
    EXPECT_EQ(unexpected.load(), 0);
    EXPECT_EQ(ReportedStatus(*driver), 2u);
    EXPECT_TRUE(driver->DeviceOpen());
    EXPECT_EQ(driver->Status(), 2u);
    EXPECT_EQ(driver->CloseScanner(), LLD_ERR_OK);
}

}  // namespace
}  // namespace sessiontest
