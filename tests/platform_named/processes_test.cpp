// Named objects shared by real processes of one system root.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/services/services.h"
#include "platform/sync/sync.h"
#include "platform/windows.h"
#include "tests/common/named_processes/named_processes.h"
#include "tests/common/scoped_time_scale.h"

namespace {

using j82test::NamedHelper;

// Handles given to Keep are closed when the scope ends, also when a failed ASSERT returns early,
// so the objects behind them live for the whole test. A handle that a test must close midway stays
// out of this class, or it would be closed twice.
class ProcessHandles {
public:
    ~ProcessHandles()
    {
        for (HANDLE h : m_handles) CloseHandle(h);
    }
    // Returns the handle, so a creation can be wrapped where it stands. A null handle is reported
    // but does not stop the test. Callers read GetLastError after Keep to learn about the
    // creation, so nothing in here may change the last error.
    HANDLE Keep(HANDLE h)
    {
        EXPECT_NE(h, nullptr);
        m_handles.push_back(h);
        return h;
    }

private:
    std::vector<HANDLE> m_handles;
};

// A wait of this many real seconds on the test's clock.
DWORD RealSeconds(double seconds) { return static_cast<DWORD>(seconds * 1000 / platform::TimeScale()); }

// Counts by the start of the file name: rfind with position 0 can match only at the very
// beginning. A directory that cannot be opened sets the error code and gives an empty walk, so it
// counts as 0.
int MappingFiles()
{
    int n = 0;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(platform::SystemRoot() + "/named-objects", ec)) {
        if (entry.path().filename().string().rfind("mapping-", 0) == 0) ++n;
    }
    return n;
}

TEST(NamedAcrossProcesses, AnotherProcessFindsTheObjectsByTheWindowsRules)
{
    ProcessHandles h;
    HANDLE shared = h.Keep(CreateEventW(nullptr, TRUE, FALSE, u"Global\\J82Shared"));
    h.Keep(CreateSemaphoreW(nullptr, 1, 1, u"J82SharedSemaphore"));
    NamedHelper child(
        "create-event Local\\J82Shared auto clear error 183 set Local\\J82Shared "
        "create-semaphore J82Shared 1 1 error 6 "
        "open-event J82SharedSemaphore 0x100000 error 6 "
        "open-event J82Missing 0x100000 error 2 "
        "open-semaphore J82SharedSemaphore 0x100000 error 0 "
        "create-event J82ChildOwn manual clear error 0");
    ASSERT_TRUE(child.Started());
    // Both checks below depend on the child having ended, so they come after Finish.
    EXPECT_EQ(child.Finish(), 0u);
    // The child's set reached the parent's manual-reset event; the child's
    // own event went with the child.
    EXPECT_EQ(WaitForSingleObject(shared, 0), WAIT_OBJECT_0);
    EXPECT_EQ(OpenEventW(SYNCHRONIZE, FALSE, u"J82ChildOwn"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST(NamedAcrossProcesses, AnObjectLivesWhileAnotherProcessHoldsIt)
{
    ProcessHandles h;
    HANDLE ready = h.Keep(CreateEventW(nullptr, TRUE, FALSE, u"J82Ready"));
    HANDLE done = h.Keep(CreateEventW(nullptr, TRUE, FALSE, u"J82Done"));
    // Not given to ProcessHandles, because the test closes this handle itself while the child
    // still has its own.
    HANDLE kept = CreateEventW(nullptr, TRUE, TRUE, u"Global\\J82Kept");
    ASSERT_NE(kept, nullptr);
    // 0x100002 asks for the right to wait and to set, 0x100000 for waiting only. The child asks
    // for an auto-reset, clear event but gets the existing one, hence 183. It sets J82Ready only
    // after it holds J82Kept, so the parent may drop its own handle once that wait returns.
    NamedHelper child(
        "open-event J82Ready 0x100002 error 0 open-event J82Done 0x100000 error 0 "
        "create-event Global\\J82Kept auto clear error 183 set J82Ready wait J82Done 60000 signalled");
    ASSERT_TRUE(child.Started());
    ASSERT_EQ(WaitForSingleObject(ready, RealSeconds(30)), WAIT_OBJECT_0);
    ASSERT_TRUE(CloseHandle(kept));

    // Held only by the child now: still there, state and kind unchanged.
    HANDLE again = OpenEventW(SYNCHRONIZE, FALSE, u"Global\\J82Kept");
    ASSERT_NE(again, nullptr);
    // One wait cannot tell the kinds apart: an auto-reset event would pass the first wait and time
    // out in the second.
    EXPECT_EQ(WaitForSingleObject(again, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(again, 0), WAIT_OBJECT_0);  // manual reset, as its creator made it
    // Closed before the child is let go; otherwise this handle would keep the object alive and the
    // last open below would find it.
    CloseHandle(again);

    ASSERT_TRUE(SetEvent(done));
    EXPECT_EQ(child.Finish(), 0u);
    EXPECT_EQ(OpenEventW(SYNCHRONIZE, FALSE, u"Global\\J82Kept"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST(NamedAcrossProcesses, TheObjectsOfAProcessThatDiedAreDropped)
{
    // Two ways to die with handles still open: in the first round the child ends through its own
    // last step, in the second it sleeps until the parent terminates it.
    for (bool killed : {false, true}) {
        ProcessHandles h;
        HANDLE ready = h.Keep(CreateEventW(nullptr, TRUE, FALSE, u"J82Ready"));
        NamedHelper child(std::string("open-event J82Ready 0x100002 error 0 "
                                      "create-event J82Orphan manual set error 0 "
                                      "create-mapping J82OrphanMapping 4096 error 0 set J82Ready ") +
                          (killed ? "sleep 600000" : "abandon"));
        ASSERT_TRUE(child.Started());
        ASSERT_EQ(WaitForSingleObject(ready, RealSeconds(30)), WAIT_OBJECT_0);
        // The child sets J82Ready after creating its event and its mapping, so the file must exist
        // by now. A count of exactly 1 also needs a root in which no other named mapping is alive.
        EXPECT_EQ(MappingFiles(), 1);
        if (killed) {
            ASSERT_TRUE(TerminateProcess(child.Process(), 9));
        }
        // The process handle is signalled when the process has ended. Looking up the names earlier
        // could still find the objects of a living child.
        ASSERT_EQ(WaitForSingleObject(child.Process(), RealSeconds(30)), WAIT_OBJECT_0);

        EXPECT_EQ(OpenEventW(SYNCHRONIZE, FALSE, u"J82Orphan"), nullptr) << killed;
        EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND) << killed;
        EXPECT_EQ(OpenFileMappingW(FILE_MAP_READ, FALSE, u"J82OrphanMapping"), nullptr) << killed;
        EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND) << killed;
        // Beyond the name being unknown, the file behind the mapping must be gone as well.
        EXPECT_EQ(MappingFiles(), 0) << killed;
    }
}

TEST(NamedAcrossProcesses, ASemaphoreHeldByAnotherProcessTimesOutAndComesBackWhenReleased)
{
    // Time in this process runs a hundredfold: a wait of 10000 ms takes about 100 real ms.
    // RealSeconds undoes this for the handshakes, so 30 real seconds become 30 * 1000 / 0.01 =
    // 3000000 ms.
    j82test::ScopedTimeScale fast(0.01);
    ProcessHandles h;
    HANDLE ready = h.Keep(CreateEventW(nullptr, TRUE, FALSE, u"J82Ready"));
    HANDLE done = h.Keep(CreateEventW(nullptr, TRUE, FALSE, u"J82Done"));
    // The child takes the only count before it sets J82Ready, so the parent's wait on the device
    // cannot win by being early. The count comes back only after J82Done is set.
    NamedHelper holder(
        "open-event J82Ready 0x100002 error 0 open-event J82Done 0x100000 error 0 "
        "create-semaphore Global\\J82Device 1 1 error 0 wait Global\\J82Device 0 signalled "
        "set J82Ready wait J82Done 600000 signalled release Global\\J82Device 1");
    ASSERT_TRUE(holder.Started());
    ASSERT_EQ(WaitForSingleObject(ready, RealSeconds(30)), WAIT_OBJECT_0);

    // The semaphore exists already, so the initial count of 1 asked for here is not applied; if it
    // were, the wait below would succeed instead of timing out.
    HANDLE device = h.Keep(CreateSemaphoreW(nullptr, 1, 1, u"Global\\J82Device"));
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    const auto start = std::chrono::steady_clock::now();
    const ULONGLONG ticks = GetTickCount64();
    EXPECT_EQ(WaitForSingleObject(device, 10000), WAIT_TIMEOUT);
    // Checks the timeout on both clocks: at least 9900 of the 10000 scaled ms must have passed,
    // yet less than 5 real seconds. A wait that ignored the scale would take 10 real seconds and
    // fail the second check.
    EXPECT_GE(GetTickCount64() - ticks, 9900u);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));

    ASSERT_TRUE(SetEvent(done));
    EXPECT_EQ(WaitForSingleObject(device, RealSeconds(30)), WAIT_OBJECT_0);
    EXPECT_EQ(holder.Finish(), 0u);
    EXPECT_EQ(WaitForSingleObject(device, 0), WAIT_TIMEOUT);  // this process holds it now
}

TEST(NamedAcrossProcesses, ASetInAnotherProcessWakesEveryKindOfWait)
{
    enum class Call { Single, Any, MessagesToo };
    for (Call call : {Call::Single, Call::Any, Call::MessagesToo}) {
        ProcessHandles h;
        HANDLE unnamed = h.Keep(CreateEventW(nullptr, TRUE, FALSE, nullptr));
        HANDLE named = h.Keep(CreateEventW(nullptr, FALSE, FALSE, u"Global\\J82Wake"));
        // The first sleep gives the parent time to be inside its wait when the set comes. The
        // result does not hang on it, since an auto-reset event stays set until a wait takes it.
        NamedHelper child("open-event Global\\J82Wake 0x100002 error 0 sleep 100 set Global\\J82Wake sleep 100");
        ASSERT_TRUE(child.Started());
        // The named event has index 1, so WAIT_OBJECT_0 + 1 is the only good result. A child that
        // ended without setting the event would show as index 2 instead.
        HANDLE list[3] = {unnamed, named, child.Process()};
        DWORD result = WAIT_FAILED;
        switch (call) {
        case Call::Single:
            // A single wait reports index 0, so success is mapped to index 1 and one check serves
            // all three calls. A timeout counts as failure too.
            result = WaitForSingleObject(named, 20000) == WAIT_OBJECT_0 ? WAIT_OBJECT_0 + 1 : WAIT_FAILED;
            break;
        case Call::Any: result = WaitForMultipleObjects(3, list, FALSE, 20000); break;
        case Call::MessagesToo: result = MsgWaitForMultipleObjects(3, list, FALSE, 20000, QS_ALLINPUT); break;
        }
        EXPECT_EQ(result, WAIT_OBJECT_0 + 1) << static_cast<int>(call);
        EXPECT_EQ(WaitForSingleObject(named, 0), WAIT_TIMEOUT) << static_cast<int>(call);  // taken by the wait
        EXPECT_EQ(child.Finish(), 0u);
    }
}

TEST(NamedAcrossProcesses, OneSetReleasesOneWaiterOfAllProcesses)
{
    j82test::ScopedTimeScale fast(0.2);
    struct Case {
        const char* what;
        bool semaphore;
        // How many of the three children must get the prize and exit with 0; the others run into
        // their timeout.
        int winners;
    };
    for (const Case& c : {Case{"auto-reset event set once", false, 1}, Case{"semaphore released twice", true, 2}}) {
        ProcessHandles h;
        // Starts at 0 and is released once by each child just before its wait for the prize.
        // Taking it three times below holds the prize back until all three children have come that
        // far.
        HANDLE waiting = h.Keep(CreateSemaphoreW(nullptr, 0, 10, u"J82Waiting"));
        HANDLE prize = h.Keep(c.semaphore ? CreateSemaphoreW(nullptr, 0, 10, u"J82Prize")
                                          : CreateEventW(nullptr, FALSE, FALSE, u"J82Prize"));
        const std::string open = c.semaphore ? "open-semaphore" : "open-event";
        std::vector<std::unique_ptr<NamedHelper>> children;
        for (int i = 0; i < 3; ++i) {
            children.push_back(std::make_unique<NamedHelper>("open-semaphore J82Waiting 0x100002 error 0 " + open +
                                                             " J82Prize 0x100000 error 0 release J82Waiting 1 "
                                                             "wait J82Prize 3000 signalled"));
            ASSERT_TRUE(children.back()->Started());
        }
        for (int i = 0; i < 3; ++i) ASSERT_EQ(WaitForSingleObject(waiting, RealSeconds(30)), WAIT_OBJECT_0);
        if (c.semaphore) {
            ASSERT_TRUE(ReleaseSemaphore(prize, 2, nullptr));
        } else {
            ASSERT_TRUE(SetEvent(prize));
        }
        int winners = 0;
        for (auto& child : children) {
            const DWORD code = child->Finish();
            // A child that is still running is neither winner nor loser. Without this check its
            // code would pass for a loser's, as it is not 0.
            EXPECT_NE(code, STILL_ACTIVE);
            if (code == 0) ++winners;
        }
        EXPECT_EQ(winners, c.winners) << c.what;
        // The winners must have used up everything: one set for one winner, or a count of 2 for
        // two, with nothing left over.
        EXPECT_EQ(WaitForSingleObject(prize, 0), WAIT_TIMEOUT) << c.what;
    }
}

TEST(NamedAcrossProcesses, BytesOfANamedMappingAreSharedBothWays)
{
    HANDLE mapping = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 100000, u"Global\\J82Buffer");
    ASSERT_NE(mapping, nullptr);
    // A length of 0 maps the whole object. The same view is read again after the child's write, so
    // the new bytes must arrive without mapping again.
    auto* view = static_cast<char*>(MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, 0));
    ASSERT_NE(view, nullptr);
    std::strcpy(view, "from-parent");
    NamedHelper child("read-mapping Global\\J82Buffer from-parent write-mapping Local\\J82Buffer from-child");
    ASSERT_TRUE(child.Started());
    EXPECT_EQ(child.Finish(), 0u);
    EXPECT_STREQ(view, "from-child");
    UnmapViewOfFile(view);
    CloseHandle(mapping);
}

// A mapping whose list admits its creator's account: another process of
// that account reads it, one of another account is refused by name.
TEST(NamedAcrossProcesses, AMappingsListAdmitsOnlyTheAccountsItNames)
{
    const std::vector<BYTE> list =
        platform::BuildAcl({{ACCESS_ALLOWED_ACE_TYPE, 0, SECTION_ALL_ACCESS, platform::CurrentUserSid()}});
    SECURITY_DESCRIPTOR descriptor;
    ASSERT_TRUE(InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION));
    // The descriptor keeps a pointer to the list, not a copy, so the vector must stay alive and
    // unchanged until the mapping has been created.
    ASSERT_TRUE(
        SetSecurityDescriptorDacl(&descriptor, TRUE, reinterpret_cast<PACL>(const_cast<BYTE*>(list.data())), FALSE));
    SECURITY_ATTRIBUTES attributes{sizeof attributes, &descriptor, FALSE};
    ProcessHandles h;
    HANDLE mapping =
        h.Keep(CreateFileMappingW(INVALID_HANDLE_VALUE, &attributes, PAGE_READWRITE, 0, 4096, u"Global\\J82Private"));
    auto* view = static_cast<char*>(MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, 0));
    ASSERT_NE(view, nullptr);
    std::strcpy(view, "pages");
    // Only the view goes; the handle kept in h holds the mapping and its bytes for the children.
    UnmapViewOfFile(view);

    NamedHelper sameAccount("read-mapping Global\\J82Private pages");
    ASSERT_TRUE(sameAccount.Started());
    EXPECT_EQ(sameAccount.Finish(), 0u);
    // Access 4 is FILE_MAP_READ and error 5 is "access denied". Creating under the taken name is
    // refused as well, rather than handing out the existing mapping with 183.
    NamedHelper otherAccount(
        "as-user 4711 open-mapping Global\\J82Private 4 error 5 "
        "create-mapping Global\\J82Private 4096 error 5");
    ASSERT_TRUE(otherAccount.Started());
    EXPECT_EQ(otherAccount.Finish(), 0u);
}

TEST(NamedAcrossProcesses, AProcessThatDiedHoldingTheTableLockLeavesTheTableUsable)
{
    ProcessHandles h;
    // Both objects exist before the child dies with the lock, so the checks below show that old
    // entries keep their state. The event is manual-reset, so the parent's wait leaves it set for
    // the second child.
    HANDLE survivor = h.Keep(CreateEventW(nullptr, TRUE, TRUE, u"Global\\J82Survivor"));
    HANDLE counted = h.Keep(CreateSemaphoreW(nullptr, 0, 2, u"J82SurvivorCount"));
    NamedHelper dying("die-holding-table-lock");
    ASSERT_TRUE(dying.Started());
    EXPECT_EQ(dying.Finish(), 0u);

    EXPECT_EQ(WaitForSingleObject(survivor, 0), WAIT_OBJECT_0);
    // Raises the count from 0 to 1, which the second child then takes with a wait of 0 ms.
    EXPECT_TRUE(ReleaseSemaphore(counted, 1, nullptr));
    NamedHelper after(
        "open-event Global\\J82Survivor 0x100000 error 0 wait Global\\J82Survivor 0 signalled "
        "open-semaphore J82SurvivorCount 0x100000 error 0 wait J82SurvivorCount 0 signalled "
        "create-event J82AfterRepair auto clear error 0");
    ASSERT_TRUE(after.Started());
    EXPECT_EQ(after.Finish(), 0u);
}

}  // namespace
