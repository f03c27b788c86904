/*
 * Prepares a simulated scanner for each test and checks afterwards that the driver left no session
 * behind. SetUp clears what the process remembers from earlier tests: the scanner's identity and
 * the simulator's command log. Tests then make drivers on the device's path and count what reached
 * the simulator or the driver's log. TearDown runs while the device, log and time scale still
 * exist, because the fixture's members are destroyed after it.
 */
#include "tests/common/session/session_fixture.h"

#include "driver/session/device_object_names.h"
#include "driver/session/process_session_state.h"
#include "driver/settings/scanner_identity_cache.h"
#include "platform/sync/sync.h"
#include "support/devices/device_online_event.h"

namespace sessiontest {

namespace {

constexpr DWORD kAllLevels = LOG_ERROR | LOG_WARNING | LOG_INFO;

}  // namespace

SessionTest::SessionTest(sim::CommandTable commands, sim::ModelProfile profile)
    : device("scanner0", std::move(profile), std::move(commands))
{
}

void SessionTest::SetUp()
{
    // A fatal failure here leaves SetUp at once, and the test body does not run.
    ASSERT_EQ(device.Status(), 0u);
    // Each test starts as a process that never opened this scanner.
    ForgetScannerIdentity();
    j82test::RecordingLog::SetLevel(kDriverFeature, kAllLevels);
    SetOnline(true);
    sim::CommandLog::Instance().Clear();
}

void SessionTest::TearDown()
{
    // Category levels outlive the fixture's log, so recording is switched off again by hand.
    j82test::RecordingLog::SetLevel(kDriverFeature, 0);
    if (onlineEvent != nullptr) CloseHandle(onlineEvent);
    // A button thread given up on (an open through the exports runs the
    // thread wait on the scaled clock) ends as soon as its device call
    // returns: it is waited for here, before the device and the log it
    // uses go with the fixture.
    SessionLockGuard guard(SessionLock());
    // The session state is shared by the process, so an unbalanced open would carry over into the
    // next test; the lock is held while it is read and emptied.
    EXPECT_EQ(ProcessSession().openCount, 0);
    EXPECT_FALSE(ProcessSession().buttonThreadRunning);
    for (HANDLE thread : ProcessSession().endingButtonThreads) {
        // At a scale of 0.01, RealTimeWait turns 10000 ms into about 1000000 ms of the platform
        // clock, which is 10 s of real time.
        EXPECT_EQ(WaitForSingleObject(thread, RealTimeWait(10000)), static_cast<DWORD>(WAIT_OBJECT_0));
        CloseHandle(thread);
    }
    ProcessSession().endingButtonThreads.clear();
}

std::unique_ptr<TestDriver> SessionTest::NewDriver(bool secondGeneration)
{
    return std::make_unique<TestDriver>(Path(), secondGeneration);
}

void SessionTest::SetOnline(bool online)
{
    // The handle is made on the first call and kept until TearDown, so the named event exists
    // while a test toggles it.
    if (onlineEvent == nullptr) {
        onlineEvent = CreateEventW(nullptr, TRUE, FALSE, support::DeviceOnlineEventName(Path())->c_str());
        ASSERT_NE(onlineEvent, nullptr);
    }
    if (online) SetEvent(onlineEvent);
    else ResetEvent(onlineEvent);
}

std::u16string SessionTest::SemaphoreName() const { return DeviceSemaphoreName(u"Global\\J82LLD_", Path()); }

// The leading :: is needed: inside the class the bare name finds this member, which takes no
// arguments.
std::u16string SessionTest::OldDriverEventName() const { return ::OldDriverEventName(u"ZORer2006ACCESS", Path()); }

std::vector<sim::LogEntry> SessionTest::SimLog() const
{
    return sim::CommandLog::Instance().EntriesOf(device.Engine().Name());
}

size_t SessionTest::Commands(std::uint8_t opcode) const
{
    size_t n = 0;
    for (const auto& e : SimLog()) {
        // Counts the command phase alone, so a command that also logs other phases still counts
        // once.
        if (e.phase == sim::LogPhase::Command && e.opcode == opcode) ++n;
    }
    return n;
}

size_t SessionTest::PipeResets() const
{
    size_t n = 0;
    for (const auto& e : SimLog()) {
        if (e.phase == sim::LogPhase::PipeReset) ++n;
    }
    return n;
}

bool SessionTest::Logged(const std::u16string& text) const
{
    // The cast is needed because the installed log's operator-> is not const; Texts() itself
    // changes nothing.
    for (const auto& line : const_cast<j82test::InstalledRecordingLog&>(log)->Texts(kDriverFeature)) {
        if (line == text) return true;
    }
    return false;
}

bool SemaphoreIsFree(const std::u16string& name)
{
    HANDLE h = OpenSemaphoreW(SYNCHRONIZE | SEMAPHORE_MODIFY_STATE, FALSE, name.c_str());
    // A semaphore that cannot be opened counts as free, as when nobody has created it.
    if (h == nullptr) return true;
    const bool free = WaitForSingleObject(h, 0) == WAIT_OBJECT_0;
    if (free) ReleaseSemaphore(h, 1, nullptr);
    CloseHandle(h);
    return free;
}

}  // namespace sessiontest
