// The scanner object: the binding of the driver, the lock table, the open
// with its retries, the close and the destructor, the scanner thread.
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>

#include "driver/api/lld_control_codes.h"
#include "driver/api/lld_result_codes.h"
#include "hal/api/hal_results.h"
#include "platform/files/environment.h"
#include "platform/files/windows_path.h"
#include "platform/services/console_session.h"
#include "platform/sync/file_mappings.h"
#include "platform/sync/sync.h"
#include "tests/common/root_processes.h"
#include "tests/common/scoped_time_scale.h"
#include "tests/hal_service/hal_fixture.h"
#include "tests/hal_service/raster_doubles.h"

namespace j82test {
namespace {

using fake_lld::CallsOf;

class ScannerObject : public HalScannerTest {};

TEST_F(ScannerObject, BindsTheDriverOfTheDriverFolderAndFreesItWithTheObject)
{
    {
        auto scanner = MakeScanner();
        EXPECT_TRUE(scanner->HasDriver());
        EXPECT_EQ(fake_lld::LoadedCount(), 1);
    }
    EXPECT_EQ(fake_lld::LoadedCount(), 0);
}

TEST_F(ScannerObject, WithoutAUsableDriverEveryDriverOperationFails)
{
    struct Case {
        const char* name;
        const char* built;  // null: nothing in the driver folder
    };
    const Case cases[] = {{"a library without Read", fake_lld::kDriverWithoutRead}, {"no library", nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(platform::HostPathOf(DriverFolderPath() + u"J82LD.so"));
        if (c.built != nullptr) InstallModule(c.built, DriverFolderPath(), fake_lld::kDriverInstalledName);
        auto scanner = MakeScanner();
        EXPECT_FALSE(scanner->HasDriver());
        EXPECT_EQ(fake_lld::LoadedCount(), 0);
        VARIANT pid = Dword(kClientProcess);
        EXPECT_EQ(Control(*scanner, PYRHAL_CC_SET_PROCESS_ID, nullptr, nullptr, &pid), S_OK);
        LONG status = -1;
        EXPECT_EQ(scanner->raw_LockScanner(kClientProcess, &status, 0), E_FAIL);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(scanner->raw_UnlockScanner(&status), E_FAIL);
        EXPECT_EQ(Control(*scanner, PYRHAL_CC_OPEN), E_FAIL);
        EXPECT_FALSE(scanner->OpenScanner());
        EXPECT_TRUE(fake_lld::ControlCalls().empty());
    }
}

TEST_F(ScannerObject, NeverFindsTheDriverThroughTheSearchPath)
{
    // A J82LD in a folder on the search path but none in the driver folder.
    std::filesystem::remove(platform::HostPathOf(DriverFolderPath() + u"J82LD.so"));
    InstallModule(fake_lld::kDriver, u"C:\\Elsewhere\\", fake_lld::kDriverInstalledName);
    ASSERT_TRUE(SetEnvironmentVariableW(u"Path", u"C:\\Elsewhere"));
    auto scanner = MakeScanner();
    EXPECT_FALSE(scanner->HasDriver());
    EXPECT_EQ(fake_lld::LoadedCount(), 0);
}

TEST_F(ScannerObject, LockTable)
{
    struct Case {
        const char* name;
        bool sendProcessId;
        DWORD console;  // the active console session when the lock is asked
        bool driverInUse;
        HRESULT expected;
        bool driverAsked;
    };
    const Case cases[] = {
        {"no process id, console attached", false, 1, false, kHalInUse, false},
        {"no process id, console detached", false, platform::kNoConsoleSession, false, kHalInUse, false},
        {"process id, same console", true, 1, false, S_OK, true},
        {"process id, console moved", true, 2, false, kHalInUse, false},
        {"process id, driver busy", true, 1, true, kHalInUse, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake_lld::Reset();
        ASSERT_TRUE(platform::SetActiveConsoleSession(1));
        auto scanner = MakeScanner();
        if (c.sendProcessId) {
            VARIANT pid = Dword(kClientProcess);
            ASSERT_EQ(Control(*scanner, PYRHAL_CC_SET_PROCESS_ID, nullptr, nullptr, &pid), S_OK);
        }
        ASSERT_TRUE(platform::SetActiveConsoleSession(c.console));
        if (c.driverInUse) {
            fake_lld::ControlAnswer busy;
            busy.succeed = false;
            busy.error = fake_lld::ErrorDocument(LLD_ERR_IN_USE);
            fake_lld::SetAnswer(PYRLLD_CC_LOCK_SCANNER, busy);
        }
        LONG status = -1;
        EXPECT_EQ(scanner->raw_LockScanner(kClientProcess, &status, 1234), c.expected);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(scanner->IsLocked(), c.expected == S_OK);
        const auto locks = CallsOf(PYRLLD_CC_LOCK_SCANNER);
        ASSERT_EQ(locks.size(), c.driverAsked ? 1u : 0u);
        if (c.driverAsked) {
            const DWORD timeout = 1234;
            EXPECT_EQ(locks[0].bufIn, std::vector<BYTE>(reinterpret_cast<const BYTE*>(&timeout),
                                                        reinterpret_cast<const BYTE*>(&timeout) + 4));
        }
        scanner->raw_UnlockScanner(&status);
    }
}

TEST_F(ScannerObject, LockArgumentsAndTheLockedObject)
{
    auto scanner = MakeScanner();
    LONG status = 0;
    EXPECT_EQ(scanner->raw_LockScanner(0, &status, 0), E_INVALIDARG);
    EXPECT_EQ(scanner->raw_LockScanner(1, nullptr, 0), E_INVALIDARG);
    EXPECT_EQ(scanner->raw_UnlockScanner(nullptr), E_INVALIDARG);
    // Unlocking an unlocked object calls nothing.
    EXPECT_EQ(scanner->raw_UnlockScanner(&status), S_OK);
    EXPECT_TRUE(fake_lld::ControlCalls().empty());

    OpenAndLock(*scanner);
    // A second lock answers at once and takes the new process id.
    EXPECT_EQ(scanner->raw_LockScanner(777, &status, 0), S_OK);
    EXPECT_EQ(CallsOf(PYRLLD_CC_LOCK_SCANNER).size(), 1u);
    EXPECT_EQ(scanner->GetClientProcessId(), 777u);

    // A failed unlock leaves the object locked.
    fake_lld::ControlAnswer refused;
    refused.succeed = false;
    fake_lld::QueueAnswer(PYRLLD_CC_UNLOCK_SCANNER, refused);
    EXPECT_EQ(scanner->raw_UnlockScanner(&status), E_FAIL);
    EXPECT_TRUE(scanner->IsLocked());
    EXPECT_EQ(scanner->raw_UnlockScanner(&status), S_OK);
    EXPECT_FALSE(scanner->IsLocked());
}

// A reading client's mark keeps other objects from opening until it is
// cleared: by its unlock, and also when it locked again under a new id.
TEST_F(ScannerObject, TheInUseMarkOfAReaderIsClearedByItsUnlockAndWhenItsProcessIdChanges)
{
    hal_doubles::RegisteredDoubles doubles;
    hal_doubles::CreateBlockBuffer(u"Raster", 4096, 4);
    auto reader = MakeScanner();
    auto other = MakeScanner();
    OpenAndLock(*reader, 100);
    VARIANT pid = Dword(200);
    ASSERT_EQ(Control(*other, PYRHAL_CC_SET_PROCESS_ID, nullptr, nullptr, &pid), S_OK);

    auto read = [&]() {
        fake_lld::QueueReads({Chunk(100, {}, 6)});
        BSTR raster = SysAllocString(u"Raster");
        BSTR meta = SysAllocString(u"None");
        EXPECT_EQ(reader->raw_Read(raster, meta, 6), S_OK);
        SysFreeString(raster);
        SysFreeString(meta);
    };
    auto opensOfOther = [&]() {
        fake_lld::ClearCalls();
        const HRESULT hr = Control(*other, PYRHAL_CC_OPEN);
        if (hr == S_OK) Control(*other, PYRHAL_CC_CLOSE);
        return std::make_pair(hr, CallsOf(PYRLLD_CC_OPEN).size());
    };

    read();
    EXPECT_EQ(opensOfOther(), std::make_pair(kHalInUse, size_t{0}));
    LONG status = 0;
    ASSERT_EQ(reader->raw_LockScanner(300, &status, 0), S_OK);
    EXPECT_EQ(opensOfOther(), std::make_pair(S_OK, size_t{1}));

    read();
    EXPECT_EQ(opensOfOther().first, kHalInUse);
    ASSERT_EQ(reader->raw_UnlockScanner(&status), S_OK);
    EXPECT_EQ(opensOfOther(), std::make_pair(S_OK, size_t{1}));
}

TEST_F(ScannerObject, OpenScannerTriesTenTimesHalfASecondApart)
{
    ScopedTimeScale fast(0.01);
    fake_lld::ControlAnswer absent;
    absent.succeed = false;
    absent.error = fake_lld::ErrorDocument(LLD_ERR_NOT_CONNECTED);
    fake_lld::SetAnswer(PYRLLD_CC_OPEN, absent);
    auto scanner = MakeScanner();
    const ULONGLONG start = GetTickCount64();
    EXPECT_FALSE(scanner->OpenScanner());
    const ULONGLONG elapsed = GetTickCount64() - start;
    const auto opens = CallsOf(PYRLLD_CC_OPEN);
    ASSERT_EQ(opens.size(), 10u);
    EXPECT_EQ(opens[0].xmlIn, kSymbolicName);
    EXPECT_EQ(opens[0].handle, nullptr);
    EXPECT_EQ(opens[0].sizeOut, 8u);
    // Ten pauses of 500 ms on the scanner's clock.
    EXPECT_GE(elapsed, 5000u);
    EXPECT_LT(elapsed, 30000u);

    // The third try finds it: the device handle is the driver's.
    fake_lld::Reset();
    fake_lld::QueueAnswer(PYRLLD_CC_OPEN, absent);
    fake_lld::QueueAnswer(PYRLLD_CC_OPEN, absent);
    EXPECT_TRUE(scanner->OpenScanner());
    EXPECT_EQ(CallsOf(PYRLLD_CC_OPEN).size(), 3u);
    VARIANT status = Dword(0);
    EXPECT_EQ(Control(*scanner, PYRHAL_CC_STATUS, nullptr, nullptr, nullptr, &status), S_OK);
    EXPECT_EQ(CallsOf(PYRLLD_CC_STATUS).at(0).handle, reinterpret_cast<void*>(fake_lld::kHandle));
    // The object's end closes what it opened.
    fake_lld::ClearCalls();
    scanner.reset();
    EXPECT_EQ(CallsOf(PYRLLD_CC_CLOSE).size(), 1u);
}

TEST_F(ScannerObject, TheDestructorClosesKeptMappingsUnlocksAndCloses)
{
    const HANDLE mapping = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, u"ClientMap");
    ASSERT_NE(mapping, nullptr);
    auto scanner = MakeScanner();
    OpenAndLock(*scanner);
    ASSERT_EQ(Control(*scanner, PYRHAL_CC_ALLOCATEVBUFF,
                      u"<Parameters><MMFName>ClientMap</MMFName><ReqSize>4096</ReqSize></Parameters>"),
              S_OK);
    CloseHandle(mapping);
    // The object's handle keeps the mapping alive.
    HANDLE probe = OpenFileMappingW(FILE_MAP_READ, FALSE, u"ClientMap");
    EXPECT_NE(probe, nullptr);
    if (probe != nullptr) CloseHandle(probe);

    fake_lld::ClearCalls();
    scanner.reset();
    EXPECT_EQ(OpenFileMappingW(FILE_MAP_READ, FALSE, u"ClientMap"), nullptr);
    const auto calls = fake_lld::ControlCalls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].code, PYRLLD_CC_UNLOCK_SCANNER);
    EXPECT_EQ(calls[1].code, PYRLLD_CC_CLOSE);
    EXPECT_EQ(calls[1].handle, reinterpret_cast<void*>(fake_lld::kHandle));
}

// A scanner thread that never reports within the wait is not ended by
// force: it keeps the object and the driver until it stops on its stop
// event, which the object's end waits for.
class SlowThreadScanner : public CPYRHALScanner {
public:
    SlowThreadScanner(IHALScannerParent* parent, HANDLE release, LONG* driverLoadedAtEnd)
        : CPYRHALScanner(parent, kSymbolicName, u"J82LD.dll", u"", true),
          m_release(release),
          m_driverLoadedAtEnd(driverLoadedAtEnd)
    {
    }
    ~SlowThreadScanner() override { JoinScannerThread(); }
    DWORD ScannerThread() override
    {
        WaitForSingleObject(m_release, INFINITE);
        *m_driverLoadedAtEnd = fake_lld::LoadedCount();
        return 0;
    }

private:
    HANDLE m_release;
    LONG* m_driverLoadedAtEnd;
};

class GivingUpScanner : public CPYRHALScanner {
public:
    using CPYRHALScanner::CPYRHALScanner;
    ~GivingUpScanner() override { JoinScannerThread(); }
    DWORD ScannerThread() override
    {
        GiveUpThreadStart();
        SetEvent(StartedEvent());
        return 0;
    }
};

TEST_F(ScannerObject, ScannerThreadStartsAndStops)
{
    // The thread's start and end waits (60 s) last 6 s real here: a loaded
    // machine still starts the thread well within them.
    std::optional<ScopedTimeScale> scale(std::in_place, 0.1);
    auto scanner = MakeScanner(true);
    scanner->StartScannerThread();
    EXPECT_TRUE(scanner->IsScannerThreadRunning());
    EXPECT_TRUE(scanner->IsScannerOpened());
    scanner->StopScannerThread();
    EXPECT_FALSE(scanner->IsScannerThreadRunning());
    EXPECT_FALSE(scanner->IsScannerOpened());
    const auto states = CallsOf(PYRLLD_CC_SESSION_STATE_CHANGED);
    ASSERT_EQ(states.size(), 1u);
    const DWORD removed = 0x8024;
    EXPECT_EQ(states[0].bufIn,
              std::vector<BYTE>(reinterpret_cast<const BYTE*>(&removed), reinterpret_cast<const BYTE*>(&removed) + 4));
    EXPECT_EQ(CallsOf(PYRLLD_CC_CLOSE).size(), 1u);
    EXPECT_TRUE(scanner->HasDriver());

    // A thread that gives up: the scanner is closed and the driver freed
    // (its start wait run out at 60 ms real).
    scale.reset();
    ScopedTimeScale fast(0.001);
    GivingUpScanner givingUp(&m_parent, kSymbolicName, u"J82LD.dll", u"", true);
    givingUp.StartScannerThread();
    EXPECT_FALSE(givingUp.IsScannerThreadRunning());
    EXPECT_FALSE(givingUp.IsScannerOpened());
    EXPECT_FALSE(givingUp.HasDriver());
}

TEST_F(ScannerObject, AThreadThatDoesNotReportKeepsTheDriverUntilItEnds)
{
    ScopedTimeScale fast(0.001);
    const HANDLE release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    LONG driverLoadedAtEnd = -1;
    auto scanner = std::make_unique<SlowThreadScanner>(&m_parent, release, &driverLoadedAtEnd);
    // The start waits 60 s of the scanner's clock for the thread, tells it to
    // stop and waits as long again; the thread runs on, so the object keeps
    // the scanner and the driver.
    scanner->StartScannerThread();
    EXPECT_TRUE(scanner->IsScannerThreadRunning());
    EXPECT_TRUE(scanner->HasDriver());
    EXPECT_EQ(fake_lld::LoadedCount(), 1);
    scanner->StopScannerThread();
    EXPECT_TRUE(scanner->IsScannerThreadRunning());
    EXPECT_EQ(fake_lld::LoadedCount(), 1);

    // The object's end waits for the thread before the driver goes.
    SetEvent(release);
    scanner.reset();
    EXPECT_EQ(driverLoadedAtEnd, 1);
    EXPECT_EQ(fake_lld::LoadedCount(), 0);
    CloseHandle(release);
}

// The internal object polls only a scanner it opened: an arrival whose
// open fails starts no thread and keeps the driver, so the next arrival
// opens the scanner and polls it.
TEST_F(ScannerObject, TheButtonPollStartsOnlyAfterTheOpenSucceeds)
{
    ScopedTimeScale scale(0.05);
    fake_lld::ControlAnswer absent;
    absent.succeed = false;
    absent.error = fake_lld::ErrorDocument(LLD_ERR_NOT_CONNECTED);
    for (int i = 0; i < 10; ++i) fake_lld::QueueAnswer(PYRLLD_CC_OPEN, absent);
    auto scanner = MakeScanner(true);
    EXPECT_EQ(scanner->SessionStateChanged(0x8000), 0u);
    EXPECT_EQ(CallsOf(PYRLLD_CC_OPEN).size(), 10u);
    EXPECT_FALSE(scanner->IsScannerThreadRunning());
    EXPECT_FALSE(scanner->IsScannerOpened());
    EXPECT_TRUE(scanner->HasDriver());

    EXPECT_EQ(scanner->SessionStateChanged(0x8000), 0u);
    EXPECT_TRUE(scanner->IsScannerThreadRunning());
    EXPECT_TRUE(scanner->IsScannerOpened());
    EXPECT_TRUE(WaitUntil([] { return !CallsOf(PYRLLD_CC_POLL_BUTTONS).empty(); }));
    EXPECT_EQ(CallsOf(PYRLLD_CC_POLL_BUTTONS).at(0).handle, reinterpret_cast<void*>(fake_lld::kHandle));
    EXPECT_EQ(scanner->SessionStateChanged(0x8004), 0u);
    EXPECT_FALSE(scanner->IsScannerThreadRunning());
    EXPECT_FALSE(scanner->IsScannerOpened());
}

// A poll stuck in the driver: a stop waits the thread wait once and goes
// on with the thread still running, which keeps the scanner and the
// driver; later stops do not wait for it again; once the driver call
// returns, the thread ends on its stop event.
TEST_F(ScannerObject, AStopWaitsOnceForAPollStuckInTheDriver)
{
    ScopedTimeScale scale(0.05);
    std::mutex lock;
    std::condition_variable changed;
    bool entered = false;
    bool released = false;
    fake_lld::SetControlHook([&](const fake_lld::ControlCall& call) {
        if (call.code != PYRLLD_CC_POLL_BUTTONS) return;
        std::unique_lock<std::mutex> guard(lock);
        entered = true;
        changed.notify_all();
        changed.wait(guard, [&] { return released; });
    });
    auto scanner = MakeScanner(true);
    scanner->SessionStateChanged(0x8000);
    ASSERT_TRUE(scanner->IsScannerThreadRunning());
    {
        std::unique_lock<std::mutex> guard(lock);
        ASSERT_TRUE(changed.wait_for(guard, std::chrono::seconds(20), [&] { return entered; }));
    }

    ULONGLONG start = GetTickCount64();
    scanner->SessionStateChanged(0x8004);
    EXPECT_GE(GetTickCount64() - start, 60000u);
    EXPECT_TRUE(scanner->IsScannerThreadRunning());
    EXPECT_TRUE(scanner->IsScannerOpened());
    EXPECT_TRUE(scanner->HasDriver());
    start = GetTickCount64();
    scanner->SessionStateChanged(0);
    EXPECT_FALSE(scanner->EndScannerThread());
    EXPECT_LT(GetTickCount64() - start, 30000u);
    EXPECT_TRUE(CallsOf(PYRLLD_CC_CLOSE).empty());

    {
        std::lock_guard<std::mutex> guard(lock);
        released = true;
    }
    changed.notify_all();
    EXPECT_TRUE(WaitUntil([&] {
        scanner->SessionStateChanged(0x8004);
        return !scanner->IsScannerThreadRunning();
    }));
    EXPECT_FALSE(scanner->IsScannerOpened());
    EXPECT_EQ(CallsOf(PYRLLD_CC_CLOSE).size(), 1u);
    scanner.reset();
    fake_lld::SetControlHook(nullptr);
}

}  // namespace
}  // namespace j82test
