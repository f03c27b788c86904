/*
 * Checks how a driver session moves between closed (0), open (1) and locked (2), and what each
 * call does in the wrong state. Most tests drive a simulated scanner through the fixture and
 * compare the result code, the session's status, the driver log and the commands that reached the
 * simulator. The lock itself is a named semaphore, accompanied by an event of the older driver, so
 * the tests also open these objects directly to see whether they are held or free. One test needs
 * no scanner and checks the mapping from error codes to reported status.
 */
#include <gtest/gtest.h>

#include <functional>

#include "driver/api/lld_result_codes.h"
#include "driver/session/reported_status.h"
#include "platform/sync/sync.h"
#include "tests/common/session/session_fixture.h"

namespace sessiontest {
namespace {

using LockTest = SessionTest;

// Each row prepares a session, calls LockScanner once and checks both the result and the state
// left behind. A failed lock leaves the status as it was, 0 or 1.
TEST_F(LockTest, LockScannerByState)
{
    struct Row {
        const char* what;
        bool open;
        bool locked;
        bool heldElsewhere;
        // The input is a DWORD, so a size of 2 is refused as an invalid parameter even though the
        // pointer is good.
        size_t inputSize;
        DWORD timeout;
        DWORD result;
        DWORD status;
    } rows[] = {
        {"closed", false, false, false, 4, 1000, LLD_ERR_WRONG_SEQUENCE, 0},
        {"open, two input bytes", true, false, false, 2, 1000, LLD_ERR_INVALID_PARAMETER, 1},
        {"open", true, false, false, 4, 1000, LLD_ERR_OK, 2},
        {"already locked: at once", true, true, true, 4, 60000, LLD_ERR_OK, 2},
        {"open, held by another holder", true, false, true, 4, 2000, LLD_ERR_IN_USE, 1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        auto driver = NewDriver();
        if (r.open) {
            ASSERT_EQ(driver->OpenScanner(), LLD_ERR_OK);
        }
        if (r.locked) {
            ASSERT_EQ(driver->Lock(1000), LLD_ERR_OK);
        }
        HANDLE other = nullptr;
        // In the already locked row the driver itself holds the semaphore, so nothing else could
        // take it here.
        if (r.heldElsewhere && !r.locked) {
            // The semaphore is opened, not created, because the driver's open has already made it.
            // The zero wait below then takes its count.
            other = OpenSemaphoreW(SYNCHRONIZE | SEMAPHORE_MODIFY_STATE, FALSE, SemaphoreName().c_str());
            ASSERT_NE(other, nullptr);
            ASSERT_EQ(WaitForSingleObject(other, 0), static_cast<DWORD>(WAIT_OBJECT_0));
        }
        const DWORD start = GetTickCount();
        const DWORD timeout = r.timeout;
        EXPECT_EQ(driver->LockScanner(&timeout, r.inputSize), r.result);
        const DWORD elapsed = GetTickCount() - start;
        EXPECT_EQ(driver->Status(), r.status);
        if (r.result == LLD_ERR_IN_USE) {
            // The driver must wait out the timeout before giving up. Two percent is allowed for
            // timer tolerance: 2000 - 40 = 1960 ms.
            EXPECT_GE(elapsed, r.timeout - r.timeout / 50);
        }
        if (r.locked) {
            // The row passes a timeout of 60000 ms, so returning within a second shows that a
            // session already locked does not wait.
            EXPECT_LT(elapsed, 1000u);
        }
        if (r.result == LLD_ERR_WRONG_SEQUENCE) {
            EXPECT_TRUE(Logged(u"LockScanner failed because m_ulStatus=0"));
        }
        if (other != nullptr) {
            // Closing a handle does not give a semaphore's count back, so it is released first.
            // Otherwise the next rows would find the scanner in use.
            ReleaseSemaphore(other, 1, nullptr);
            CloseHandle(other);
        }
        if (r.open) {
            EXPECT_EQ(driver->CloseScanner(), LLD_ERR_OK);
        }
    }
}

TEST_F(LockTest, UnlockGivesTheScannerBackAndAnUnlockedUnlockOnlyLogs)
{
    auto driver = NewDriver();
    ASSERT_EQ(driver->OpenScanner(), LLD_ERR_OK);
    // Unlocking a session that is open but not locked still returns OK; the log line is the sole
    // sign of it.
    EXPECT_EQ(driver->UnlockScanner(), LLD_ERR_OK);
    EXPECT_TRUE(Logged(u"UnlockScanner failed because is not locked"));
    EXPECT_EQ(driver->Status(), 1u);

    ASSERT_EQ(driver->Lock(1000), LLD_ERR_OK);
    EXPECT_FALSE(SemaphoreIsFree(SemaphoreName()));
    EXPECT_EQ(driver->UnlockScanner(), LLD_ERR_OK);
    EXPECT_EQ(driver->Status(), 1u);
    EXPECT_TRUE(SemaphoreIsFree(SemaphoreName()));
    // The old driver's event was given back as well.
    HANDLE oldEvent = OpenEventW(SYNCHRONIZE | EVENT_MODIFY_STATE, FALSE, OldDriverEventName().c_str());
    ASSERT_NE(oldEvent, nullptr);
    EXPECT_EQ(WaitForSingleObject(oldEvent, 0), static_cast<DWORD>(WAIT_OBJECT_0));
    // The wait takes the signal if the event is auto-reset, so it is set again before the driver
    // closes.
    SetEvent(oldEvent);
    CloseHandle(oldEvent);
    EXPECT_EQ(driver->CloseScanner(), LLD_ERR_OK);
}

// Two codes stand out: 7 is reported as 2 and a warming lamp as 3. The other rows, error 0 among
// them, give 1.
TEST(ReportedStatus, AFailedUnitReadyTestOfALockedSessionIsReportedByItsError)
{
    struct Row {
        DWORD error;
        DWORD reported;
    } rows[] = {
        {7, 2}, {LLD_ERR_LAMP_WARMING_UP, 3}, {0, 1}, {8, 1}, {LLD_ERR_NOT_CONNECTED, 1}, {LLD_ERR_TIMEOUT, 1},
    };
    for (const Row& r : rows) EXPECT_EQ(ReportedStatusOf(r.error), r.reported) << r.error;
}

TEST_F(LockTest, GetStatusAsksTheScannerOnlyWhenLocked)
{
    auto driver = NewDriver();
    EXPECT_EQ(driver->GetStatus(), 0u);
    ASSERT_EQ(driver->OpenScanner(), LLD_ERR_OK);
    // Clearing the log after the open lets the empty check below cover GetStatus alone.
    sim::CommandLog::Instance().Clear();
    EXPECT_EQ(driver->GetStatus(), 1u);
    EXPECT_TRUE(SimLog().empty());
    ASSERT_EQ(driver->Lock(1000), LLD_ERR_OK);

    // A missing sheet still counts as locked and ready (2), while a jam is reported as 1.
    struct Row {
        const char* what;
        std::optional<sim::SenseData> condition;
        DWORD reported;
    } rows[] = {
        {"ready", std::nullopt, 2},
        {"no paper in the feeder", sim::SenseData{0x70, sim::kSenseNotReady, false, 0x80, 0x03}, 2},
        {"a jam", sim::SenseData{0x70, sim::kSenseMediumError, false, 0x80, 0x01}, 1},
    };
    for (const Row& r : rows) {
        device.Engine().SetUnitCondition(r.condition);
        EXPECT_EQ(driver->GetStatus(), r.reported) << r.what;
        // The reported value can drop to 1, but the session's own status stays 2: a bad answer
        // from the scanner does not end the lock.
        EXPECT_EQ(driver->Status(), 2u) << r.what;
    }
    // The condition stays on the simulated device until it is replaced, so it is removed before
    // the close.
    device.Engine().SetUnitCondition(std::nullopt);
    EXPECT_EQ(driver->CloseScanner(), LLD_ERR_OK);
}

TEST_F(LockTest, CancelAndResetOutsideTheirStatesChangeNothing)
{
    auto driver = NewDriver();
    ASSERT_EQ(driver->OpenScanner(), LLD_ERR_OK);
    // The unlocked pass has to come first: the second pass locks the same session, which then
    // stays locked until the unlock after the loop.
    for (bool locked : {false, true}) {
        if (locked) {
            ASSERT_EQ(driver->Lock(1000), LLD_ERR_OK);
        }
        sim::CommandLog::Instance().Clear();
        EXPECT_EQ(driver->CancelOperation(), LLD_ERR_OK);
        EXPECT_EQ(driver->Status(), locked ? 2u : 1u);
        EXPECT_TRUE(SimLog().empty());
        EXPECT_TRUE(Logged(locked ? u"Cancel operation no work to do, m_ulStatus is 2"
                                  : u"Cancel operation no work to do, m_ulStatus is 1"));
    }
    ASSERT_EQ(driver->UnlockScanner(), LLD_ERR_OK);
    // The session is open but unlocked again here, and a reset is refused in that state.
    EXPECT_EQ(driver->ResetHardware(), LLD_ERR_WRONG_SEQUENCE);
    EXPECT_TRUE(Logged(u"ResetHardware failed because m_ulStatus is 1"));
    EXPECT_EQ(driver->CloseScanner(), LLD_ERR_OK);
}

}  // namespace
}  // namespace sessiontest
