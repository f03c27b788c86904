// Waits on named objects in one process, mixed with unnamed ones.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "platform/sync/sync.h"
#include "platform/windows.h"
#include "tests/common/scoped_time_scale.h"

namespace {

// Closes the kept handles when the scope ends, so each test or loop round gives up its named
// objects before the next one uses the same names.
class WaitHandles {
public:
    ~WaitHandles()
    {
        for (HANDLE h : m_handles) CloseHandle(h);
    }
    HANDLE Keep(HANDLE h)
    {
        EXPECT_NE(h, nullptr);
        m_handles.push_back(h);
        return h;
    }

private:
    std::vector<HANDLE> m_handles;
};

// A real wait with no time to spend, so asking changes the answer: it takes an auto-reset event or
// one count of a semaphore. Only a manual-reset event stays as it was. A failed wait also reads as
// false.
bool IsSignalled(HANDLE h) { return WaitForSingleObject(h, 0) == WAIT_OBJECT_0; }

TEST(NamedWaits, AnAutoResetEventIsTakenOnceThroughAnyOfItsHandles)
{
    WaitHandles h;
    HANDLE first = h.Keep(CreateEventW(nullptr, FALSE, TRUE, u"Global\\J82Once"));
    HANDLE second = h.Keep(OpenEventW(SYNCHRONIZE, FALSE, u"Local\\J82Once"));
    EXPECT_EQ(WaitForSingleObject(second, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(first, 0), WAIT_TIMEOUT);
    ASSERT_TRUE(SetEvent(first));
    HANDLE both[2] = {first, second};
    // Any of two handles of one object: taken once.
    EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 0), WAIT_TIMEOUT);
    // A wait for all refuses one object twice, also through two handles.
    EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST(NamedWaits, AWaitForAllTakesNamedAndUnnamedObjectsTogether)
{
    WaitHandles h;
    HANDLE objects[4] = {
        h.Keep(CreateEventW(nullptr, FALSE, TRUE, u"Global\\J82AllEvent")),
        h.Keep(CreateSemaphoreW(nullptr, 1, 1, u"Global\\J82AllSemaphore")),
        h.Keep(CreateEventW(nullptr, FALSE, TRUE, nullptr)),
        h.Keep(CreateEventW(nullptr, TRUE, FALSE, u"Global\\J82AllManual")),
    };
    // The manual event at index 3 is still clear, so the wait for all must time out without taking
    // any of the three ready objects.
    EXPECT_EQ(WaitForMultipleObjects(4, objects, TRUE, 0), WAIT_TIMEOUT);
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(IsSignalled(objects[i])) << i;  // nothing taken (the checks take them)
    // Puts back what the checks above took. The semaphore's maximum is 1, so this release succeeds
    // only because its count is down to 0.
    ASSERT_TRUE(SetEvent(objects[0]));
    ASSERT_TRUE(ReleaseSemaphore(objects[1], 1, nullptr));
    ASSERT_TRUE(SetEvent(objects[2]));

    // The last missing object arrives while the main thread waits. No ASSERT may stand between
    // here and the join, since returning early would destroy a running std::thread and end the
    // program.
    std::thread setter([&] {
        Sleep(30);
        SetEvent(objects[3]);
    });
    EXPECT_EQ(WaitForMultipleObjects(4, objects, TRUE, 10000), WAIT_OBJECT_0);
    setter.join();
    EXPECT_FALSE(IsSignalled(objects[0]));
    EXPECT_FALSE(IsSignalled(objects[1]));
    EXPECT_FALSE(IsSignalled(objects[2]));
    EXPECT_TRUE(IsSignalled(objects[3]));
}

TEST(NamedWaits, ASetFromAnotherThreadWakesEveryKindOfWait)
{
    enum class Call { Single, Any, MessagesToo };
    for (Call call : {Call::Single, Call::Any, Call::MessagesToo}) {
        WaitHandles h;
        HANDLE unnamed = h.Keep(CreateEventW(nullptr, TRUE, FALSE, nullptr));
        HANDLE named = h.Keep(CreateSemaphoreW(nullptr, 0, 5, u"Global\\J82Wake"));
        HANDLE list[2] = {unnamed, named};
        std::thread releaser([] {
            Sleep(30);
            // Opens its own handle by the name without prefix and with the right to release only,
            // so the wake must travel through the named object rather than through the waiter's
            // handle.
            HANDLE other = OpenSemaphoreW(SEMAPHORE_MODIFY_STATE, FALSE, u"J82Wake");
            ReleaseSemaphore(other, 1, nullptr);
            CloseHandle(other);
        });
        // The unnamed event at index 0 is never set, so each call must end with index 1; the
        // single wait is mapped to it.
        DWORD result = WAIT_FAILED;
        switch (call) {
        case Call::Single:
            result = WaitForSingleObject(named, 10000) == WAIT_OBJECT_0 ? WAIT_OBJECT_0 + 1 : WAIT_FAILED;
            break;
        case Call::Any: result = WaitForMultipleObjects(2, list, FALSE, 10000); break;
        case Call::MessagesToo: result = MsgWaitForMultipleObjects(2, list, FALSE, 10000, QS_ALLINPUT); break;
        }
        releaser.join();
        EXPECT_EQ(result, WAIT_OBJECT_0 + 1) << static_cast<int>(call);
        EXPECT_FALSE(IsSignalled(named)) << static_cast<int>(call);
    }
}

TEST(NamedWaits, TimeoutsRunOnTheScaledClock)
{
    // At this scale each 10000 ms wait takes about 100 real ms. The loop checks both wait modes,
    // as neither object is ever signalled.
    j82test::ScopedTimeScale fast(0.01);
    WaitHandles h;
    HANDLE objects[2] = {h.Keep(CreateEventW(nullptr, FALSE, FALSE, u"Global\\J82Slow")),
                         h.Keep(CreateSemaphoreW(nullptr, 0, 1, u"Global\\J82SlowSemaphore"))};
    for (BOOL all : {FALSE, TRUE}) {
        const auto start = std::chrono::steady_clock::now();
        const ULONGLONG ticks = GetTickCount64();
        EXPECT_EQ(WaitForMultipleObjects(2, objects, all, 10000), WAIT_TIMEOUT);
        EXPECT_GE(GetTickCount64() - ticks, 9900u);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
    }
}

}  // namespace
