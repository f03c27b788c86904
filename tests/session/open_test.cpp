/*
 * Opens and closes scanner sessions, directly on a driver object and through the exported Control
 * call, and checks what each path leaves behind. An open has to obtain the device semaphore and
 * the older driver's event before it talks to the scanner. It also adds to a process-wide open
 * count and uses an identity cache that outlives a single session. The tests therefore look at
 * status, semaphore, open count and the simulator's command log together. A helper process plays
 * the other holder where one is needed.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "driver/api/lld_control_codes.h"
#include "driver/api/lld_exports.h"
#include "driver/api/lld_result_codes.h"
#include "driver/session/process_session_state.h"
#include "driver/settings/scanner_identity_cache.h"
#include "platform/sync/sync.h"
#include "tests/common/named_processes/named_processes.h"
#include "tests/common/session/session_fixture.h"

namespace sessiontest {
namespace {

constexpr std::uint8_t kInquiryNew = 0xE2;
constexpr std::uint8_t kReadNew = 0xA8;
constexpr DWORD kOpenWait = 10000;  // the normal command timeout of the model

using OpenTest = SessionTest;

TEST_F(OpenTest, SecondOpenOfAnOpenObjectIsAWrongSequence)
{
    auto driver = NewDriver();
    ASSERT_EQ(driver->OpenScanner(), LLD_ERR_OK);
    EXPECT_EQ(driver->Status(), 1u);
    // The number of commands so far is the baseline: the refused second open must not add to it,
    // nor to the open count.
    const size_t commands = SimLog().size();
    EXPECT_EQ(driver->OpenScanner(), LLD_ERR_WRONG_SEQUENCE);
    EXPECT_TRUE(Logged(u"OpenScanner failed because scanner is already open"));
    EXPECT_EQ(driver->Status(), 1u);
    EXPECT_EQ(SimLog().size(), commands);
    EXPECT_EQ(ProcessSession().openCount, 1);
    EXPECT_EQ(driver->CloseScanner(), LLD_ERR_OK);
    EXPECT_EQ(driver->CloseScanner(), LLD_ERR_WRONG_SEQUENCE);
    EXPECT_TRUE(Logged(u"CloseScanner failed because scanner is not open"));
}

// Another process holds the scanner: its device semaphore, or the older
// driver's access event. A process that never read the scanner's identity
// is refused after the wait; one that did opens in shared mode without
// touching the scanner.
TEST_F(OpenTest, ScannerHeldByAnotherProcess)
{
    struct Row {
        const char* what;
        bool semaphore;  // else the old driver's event
        bool identityKnown;
        DWORD result;
    } rows[] = {
        {"semaphore, first open of the process", true, false, LLD_ERR_IN_USE},
        {"semaphore, identity read before", true, true, LLD_ERR_OK},
        {"old driver's event, first open of the process", false, false, LLD_ERR_IN_USE},
        {"old driver's event, identity read before", false, true, LLD_ERR_OK},
    };
    int n = 0;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        // The identity is kept for the whole process and survives a close. Without this the third
        // row, which expects a first open, would still know the scanner from the second.
        ForgetScannerIdentity();
        if (r.identityKnown) {
            // A complete open and close is what puts the identity into the cache.
            auto earlier = NewDriver();
            ASSERT_EQ(earlier->OpenScanner(), LLD_ERR_OK);
            ASSERT_EQ(earlier->CloseScanner(), LLD_ERR_OK);
        }
        // The row number in both event names keeps one row's helper from reacting to the events of
        // another.
        const std::string ready = "J82HolderReady" + std::to_string(n);
        const std::string done = "J82HolderDone" + std::to_string(n++);
        HANDLE readyEvent = CreateEventW(nullptr, TRUE, FALSE, platform::Widen(ready).c_str());
        HANDLE doneEvent = CreateEventW(nullptr, TRUE, FALSE, platform::Widen(done).c_str());
        const std::string object = platform::Utf16ToUtf8(r.semaphore ? SemaphoreName() : OldDriverEventName());
        // Either object is created free, so the helper's first wait, with a timeout of 0, is what
        // takes it.
        const std::string take = r.semaphore ? "create-semaphore " + object + " 1 1 "
                                             : "create-event " + object + " auto set ";
        const std::string giveBack = r.semaphore ? "release " + object + " 1" : "set " + object;
        // The helper's steps run in order: create the object, take it, signal ready, wait for
        // done, give the object back. It thus holds the object for the whole of the open under
        // test.
        j82test::NamedHelper holder(take + "wait " + object + " 0 signalled open-event " + ready + " 0x100002 set " +
                                    ready + " open-event " + done + " 0x100000 wait " + done + " 600000 signalled " +
                                    giveBack);
        ASSERT_TRUE(holder.Started());
        // The open may start only once the helper reports that it holds the object; otherwise the
        // driver could win the race and the row would test nothing.
        ASSERT_EQ(WaitForSingleObject(readyEvent, static_cast<DWORD>(30000 / kScale)), WAIT_OBJECT_0);

        sim::CommandLog::Instance().Clear();
        auto driver = NewDriver();
        const DWORD start = GetTickCount();
        EXPECT_EQ(driver->OpenScanner(), r.result);
        // Both outcomes come after the full wait, even the one that ends in shared mode. With the
        // two percent tolerance that is at least 10000 - 200 = 9800 ms.
        EXPECT_GE(GetTickCount() - start, kOpenWait - kOpenWait / 50);
        if (r.result == LLD_ERR_OK) {
            // Shared mode: no identity or NVRAM read, no drain of the pipes.
            EXPECT_EQ(driver->Status(), 1u);
            EXPECT_EQ(Commands(kInquiryNew), 0u);
            EXPECT_EQ(Commands(kReadNew), 0u);
            EXPECT_EQ(PipeResets(), 0u);
            EXPECT_EQ(driver->CloseScanner(), LLD_ERR_OK);
        } else {
            EXPECT_EQ(driver->Status(), 0u);
            // The refusal comes before the first command, so the other process's work with the
            // scanner is not disturbed.
            EXPECT_TRUE(SimLog().empty());
            if (!r.semaphore) {
                EXPECT_TRUE(Logged(u"OpenScanner failed to reserve the OldLLDNamedMutex"));
            } else {
                EXPECT_TRUE(Logged(u"OpenScanner failed to reserve the semaphore because is in use"));
            }
        }
        // Nothing of the holder's was given back by this process: its own
        // release still succeeds. And a refused open left the semaphore free.
        if (!r.semaphore) {
            // In the event rows the helper holds the event alone, so the semaphore must be free
            // after a refused open and after a closed shared session alike.
            EXPECT_TRUE(SemaphoreIsFree(SemaphoreName()));
        }
        SetEvent(doneEvent);
        // The exit code covers the give-back. The semaphore's maximum is 1, so if this process had
        // released it already, the helper's own release would fail.
        EXPECT_EQ(holder.Finish(), 0u);
        CloseHandle(readyEvent);
        CloseHandle(doneEvent);
    }
}

TEST_F(OpenTest, ControlOpensAndClosesARealSession)
{
    std::array<BYTE, 8> handle{};
    // The filler makes it visible that the call really writes the buffer.
    handle.fill(0xCC);
    size_t size = handle.size();
    BSTR error = nullptr;
    ASSERT_EQ(Control(nullptr, PYRLLD_CC_OPEN, Path().c_str(), nullptr, nullptr, 0, handle.data(), &size, &error), 1);
    EXPECT_EQ(size, 8u);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(std::u16string(error), u"<Result><ErrorCode>0</ErrorCode><Description>OK</Description></Result>");
    // The caller owns the error text and frees it; the pointer is set to null again before the
    // next call that may fill it.
    SysFreeString(error);
    void* device = nullptr;
    // The eight bytes returned are the session pointer itself, which later Control calls take as
    // their first argument.
    std::memcpy(&device, handle.data(), sizeof device);

    // The open set the wake-up event; so does every request marked for it.
    HANDLE wakeup = OpenEventW(SYNCHRONIZE, FALSE, u"Global\\J82LLD_WakeupTransactionStravo J82 Scanner");
    ASSERT_NE(wakeup, nullptr);
    // This wait also uses up the signal left by the open, so the next successful wait can be due
    // only to the cancel request.
    EXPECT_EQ(WaitForSingleObject(wakeup, 0), static_cast<DWORD>(WAIT_OBJECT_0));
    error = nullptr;
    EXPECT_EQ(Control(device, PYRLLD_CC_CANCEL_OPERATION, nullptr, nullptr, nullptr, 0, nullptr, nullptr, &error), 1);
    SysFreeString(error);
    EXPECT_EQ(WaitForSingleObject(wakeup, 0), static_cast<DWORD>(WAIT_OBJECT_0));
    // The second wait finds nothing, as the first one took the signal.
    EXPECT_EQ(WaitForSingleObject(wakeup, 0), static_cast<DWORD>(WAIT_TIMEOUT));  // auto-reset
    CloseHandle(wakeup);

    DWORD timeout = 1000;
    error = nullptr;
    EXPECT_EQ(Control(device, PYRLLD_CC_LOCK_SCANNER, nullptr, nullptr, &timeout, sizeof timeout, nullptr, nullptr,
                      &error),
              1);
    SysFreeString(error);
    EXPECT_FALSE(SemaphoreIsFree(SemaphoreName()));

    // Closed while locked: the close gives the scanner back.
    error = nullptr;
    // There is no unlock before this on purpose. A successful close returns no error text, so
    // nothing has to be freed.
    EXPECT_EQ(Control(device, PYRLLD_CC_CLOSE, nullptr, nullptr, nullptr, 0, nullptr, nullptr, &error), 1);
    EXPECT_EQ(error, nullptr);
    EXPECT_TRUE(SemaphoreIsFree(SemaphoreName()));
    EXPECT_EQ(ProcessSession().openCount, 0);
}

TEST_F(OpenTest, ControlRefusesTheOpenWhileTheServiceReportsTheDeviceAbsent)
{
    SetOnline(false);
    std::array<BYTE, 8> handle{};
    handle.fill(0xCC);
    size_t size = handle.size();
    BSTR error = nullptr;
    // A refused open returns 0 with the size set to 0, the handle bytes cleared and no error text,
    // so a caller must not expect a description here.
    EXPECT_EQ(Control(nullptr, PYRLLD_CC_OPEN, Path().c_str(), nullptr, nullptr, 0, handle.data(), &size, &error), 0);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(error, nullptr);
    EXPECT_EQ(handle, (std::array<BYTE, 8>{}));
    EXPECT_TRUE(SimLog().empty());
}

TEST_F(OpenTest, FailedNVRAMReadWithoutBornDayFailsTheOpenAndReleasesEverything)
{
    sim::CheckConditionFault fault;
    fault.sense.senseKey = sim::kSenseHardwareError;
    fault.sense.asc = 0x44;
    // The fault is tied to this one opcode, so the identity commands before it still succeed and
    // the open gets as far as the NVRAM.
    fault.opcode = kReadNew;
    device.Engine().InjectCheckCondition(fault);
    auto driver = NewDriver();
    const DWORD result = driver->OpenScanner();
    EXPECT_NE(result, LLD_ERR_OK);
    EXPECT_EQ(result, driver->Engine().m_dwLastError);
    // The failed read left the manufacturing day at 0, and that is what the open stops on.
    EXPECT_TRUE(Logged(u"GetScannerCfg failed because EngineNVMData.BornDay=0"));
    EXPECT_EQ(driver->Status(), 0u);
    // The failure comes late, after the device was opened and the semaphore taken, so both have to
    // be undone along with the open count.
    EXPECT_FALSE(driver->DeviceOpen());
    EXPECT_TRUE(SemaphoreIsFree(SemaphoreName()));
    EXPECT_EQ(ProcessSession().openCount, 0);
}

}  // namespace
}  // namespace sessiontest
