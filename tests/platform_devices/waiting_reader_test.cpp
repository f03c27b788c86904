// Waits on the event of a pending device request: the waiting thread reads
// the request's completion from the device itself, and still every other
// thing the wait waits for (another object, a posted message, its time-out,
// the file's end) ends it; a request nobody waits for completes all the same.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <functional>
#include <ostream>
#include <thread>

#include "platform/windows.h"
#include "sim/device_installation.h"
#include "tests/platform_devices/device_files.h"

namespace devtest {
namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

constexpr DWORD kPendingFailure = 0xE0000000u;
// How long a helper thread lets the waiting thread settle into its wait.
constexpr milliseconds kSettle{20};

class WaitingReaders : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(device.Status(), 0u);
        file = OpenDevice(device.InterfacePath());
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
    }
    void TearDown() override
    {
        if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    }

    // Starts an overlapped read of up to `into`'s size.
    void StartRead(std::array<BYTE, 8>& into, Overlapped& io)
    {
        DWORD count = 0;
        ASSERT_FALSE(ReadFile(file, into.data(), static_cast<DWORD>(into.size()), &count, &io.record));
        ASSERT_EQ(GetLastError(), static_cast<DWORD>(ERROR_IO_PENDING));
    }

    // Asks the file (under its lock, without waiting).
    bool StillPending(Overlapped& io)
    {
        DWORD count = 0;
        return !GetOverlappedResult(file, &io.record, &count, FALSE) && GetLastError() == ERROR_IO_INCOMPLETE;
    }

    sim::InstalledDevice device;
    HANDLE file = INVALID_HANDLE_VALUE;
};

struct OtherEnd {
    const char* name;
    // The wait of the thread with a read pending on `request`, and what the
    // helper thread does meanwhile; the wait's result must be `expected`.
    std::function<DWORD(HANDLE request, HANDLE other)> wait;
    std::function<void(HANDLE other, DWORD waitingThread)> act;
    DWORD expected;
};

void PrintTo(const OtherEnd& c, std::ostream* os) { *os << c.name; }

class WaitEndings : public WaitingReaders, public testing::WithParamInterface<OtherEnd> {};

TEST_P(WaitEndings, EndTheWaitAndLeaveTheRequestPendingUntilItsData)
{
    const OtherEnd& c = GetParam();
    std::array<BYTE, 8> buffer{};
    Overlapped io;
    Overlapped other;
    MSG message;
    PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE);  // this thread's queue
    StartRead(buffer, io);

    const DWORD self = GetCurrentThreadId();
    std::thread helper([&] {
        std::this_thread::sleep_for(kSettle);
        if (c.act) c.act(other.record.hEvent, self);
    });
    const auto start = steady_clock::now();
    EXPECT_EQ(c.wait(io.record.hEvent, other.record.hEvent), c.expected);
    EXPECT_LT(steady_clock::now() - start, milliseconds(kQuickMs));
    helper.join();

    EXPECT_TRUE(StillPending(io));
    EXPECT_EQ(platform::devices::PendingRequestCount(file), 1u);
    device.Engine().QueueStaleData({4, 5, 6});
    ASSERT_EQ(WaitForSingleObject(io.record.hEvent, kQuickMs), WAIT_OBJECT_0);
    DWORD count = 0;
    ASSERT_TRUE(GetOverlappedResult(file, &io.record, &count, FALSE));
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(buffer, (std::array<BYTE, 8>{4, 5, 6, 0, 0, 0, 0, 0}));
}

INSTANTIATE_TEST_SUITE_P(
    Waits, WaitEndings,
    testing::Values(OtherEnd{"AnotherEventSet",
                             [](HANDLE request, HANDLE other) {
                                 const HANDLE both[2] = {request, other};
                                 return WaitForMultipleObjects(2, both, FALSE, kQuickMs);
                             },
                             [](HANDLE other, DWORD) { SetEvent(other); }, WAIT_OBJECT_0 + 1},
                    OtherEnd{"APostedMessage",
                             [](HANDLE request, HANDLE) {
                                 return MsgWaitForMultipleObjects(1, &request, FALSE, kQuickMs, QS_ALLINPUT);
                             },
                             [](HANDLE, DWORD thread) { PostThreadMessageW(thread, WM_USER, 0, 0); },
                             WAIT_OBJECT_0 + 1},
                    OtherEnd{"ItsTimeOut", [](HANDLE request, HANDLE) { return WaitForSingleObject(request, 200); },
                             nullptr, WAIT_TIMEOUT}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WaitingReaders, TwoThreadsWaitingOnOneFileEachTakeTheirOwnCompletion)
{
    // One thread waits for a read, another for a device event; whichever
    // reads hands the other's completion over, and the other's wait ends
    // while the read is still pending.
    std::array<BYTE, 8> buffer{};
    Overlapped read;
    StartRead(buffer, read);
    std::array<BYTE, 16> event{};
    Overlapped eventWait;
    ASSERT_FALSE(
        DeviceIoControl(file, IOCTL_WAIT_ON_DEVICE_EVENT, nullptr, 0, event.data(), 16, nullptr, &eventWait.record));
    ASSERT_TRUE(device.Engine().WaitForPendingRequests(2, kQuickMs));

    DWORD readWait = WAIT_FAILED;
    DWORD eventResult = WAIT_FAILED;
    std::thread reader([&] { readWait = WaitForSingleObject(read.record.hEvent, 2 * kQuickMs); });
    steady_clock::duration eventTook{};
    std::thread eventWaiter([&] {
        const auto start = steady_clock::now();
        eventResult = WaitForSingleObject(eventWait.record.hEvent, 2 * kQuickMs);
        eventTook = steady_clock::now() - start;
    });
    std::this_thread::sleep_for(kSettle);
    const sim::DeviceEvent raised{0x82, 2, 3, 0, 0, 0, 0x11};
    device.Engine().RaiseEvent(raised);
    eventWaiter.join();
    EXPECT_EQ(eventResult, WAIT_OBJECT_0);
    EXPECT_LT(eventTook, milliseconds(kQuickMs));
    EXPECT_TRUE(std::equal(event.begin(), event.end(), raised.begin()));
    EXPECT_TRUE(StillPending(read));

    device.Engine().QueueStaleData({1, 2});
    reader.join();
    EXPECT_EQ(readWait, WAIT_OBJECT_0);
    DWORD count = 0;
    ASSERT_TRUE(GetOverlappedResult(file, &read.record, &count, FALSE));
    EXPECT_EQ(count, 2u);
}

TEST_F(WaitingReaders, ARequestNobodyWaitsForCompletesAllTheSame)
{
    // Right after other requests, and after the file sat idle for a while.
    for (const milliseconds idle : {milliseconds(0), milliseconds(150)}) {
        std::this_thread::sleep_for(idle);
        std::array<BYTE, 8> buffer{};
        Overlapped io;
        StartRead(buffer, io);
        device.Engine().QueueStaleData({7, 8});
        const auto deadline = steady_clock::now() + milliseconds(kQuickMs);
        while (StillPending(io) && steady_clock::now() < deadline) std::this_thread::sleep_for(milliseconds(1));
        DWORD count = 0;
        ASSERT_TRUE(GetOverlappedResult(file, &io.record, &count, FALSE)) << "idle " << idle.count() << " ms";
        EXPECT_EQ(count, 2u);
        EXPECT_EQ(buffer[1], 8);
        EXPECT_TRUE(io.Signalled());
    }
}

TEST_F(WaitingReaders, TheFilesEndEndsAWaitThatReadsForItsRequest)
{
    struct Ending {
        const char* name;
        std::function<void()> end;
        DWORD error;
    };
    const Ending endings[] = {
        {"CloseHandle",
         [this] {
             CloseHandle(file);
             file = INVALID_HANDLE_VALUE;
         },
         ERROR_OPERATION_ABORTED},
        {"Unplug", [this] { device.Unplug(); }, ERROR_DEVICE_NOT_CONNECTED},
    };
    for (const Ending& e : endings) {
        SCOPED_TRACE(e.name);
        if (file == INVALID_HANDLE_VALUE) file = OpenDevice(device.InterfacePath());
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        std::array<BYTE, 8> buffer{};
        Overlapped io;
        StartRead(buffer, io);
        std::thread ender([&] {
            std::this_thread::sleep_for(kSettle);
            e.end();
        });
        EXPECT_EQ(WaitForSingleObject(io.record.hEvent, kQuickMs), WAIT_OBJECT_0);
        ender.join();
        EXPECT_EQ(io.record.Internal, kPendingFailure | e.error);
        EXPECT_EQ(buffer, (std::array<BYTE, 8>{}));
    }
}

}  // namespace
}  // namespace devtest
