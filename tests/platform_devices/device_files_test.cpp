// Device files: opening interface paths, overlapped reads and writes that
// complete at once or later, cancelling, closing, unplugging.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "platform/base/wide_string.h"
#include "sim/device_installation.h"
#include "sim/engine/command_log.h"
#include "tests/common/scoped_time_scale.h"
#include "tests/platform_devices/device_files.h"

namespace devtest {
namespace {

// The completion window is a setting of the platform layer, not of the device, so it is put back
// to 0 after each test. Otherwise the test that widens it would make later requests complete at
// once where ERROR_IO_PENDING is expected.
class DeviceFiles : public testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(device.Status(), 0u); }
    void TearDown() override { platform::devices::SetCompletionWindow(0); }

    sim::InstalledDevice device;
};

TEST_F(DeviceFiles, OpenOnlyInterfacesOfPresentServedDevices)
{
    HANDLE first = OpenDevice(device.InterfacePath());
    ASSERT_NE(first, INVALID_HANDLE_VALUE);
    // Several handles at once, by any spelling of the path.
    HANDLE second = OpenDevice(u"\\\\.\\USB#VID_4A82&PID_0082#SIM82000001#{6BDD1FC6-810F-11D0-BEC7-08002BE2092F}");
    ASSERT_NE(second, INVALID_HANDLE_VALUE);
    // The command goes out on one handle and its answer is read on the other, so the exchange
    // belongs to the device and not to a handle.
    EXPECT_TRUE(SendCommand(first, InquiryNewBlock(5)));
    DWORD error = 0;
    EXPECT_EQ(ReadWait(second, 5, error).size(), 5u);
    EXPECT_TRUE(CloseHandle(first));
    EXPECT_TRUE(CloseHandle(second));

    struct Refused {
        std::u16string path;
        DWORD error;
    };
    sim::ModelProfile idle = sim::J82Profile();
    // A serial number of its own gives the idle device its own interface path, the idle0001 one in
    // the table below.
    idle.usbSerialNumber = "IDLE0001";
    ASSERT_EQ(sim::InstallSimulatedDevice("idle", idle), 0u);  // installed, nobody serves it
    const Refused refused[] = {
        {u"\\\\?\\usb#vid_4a82&pid_0082#other#{6bdd1fc6-810f-11d0-bec7-08002be2092f}", ERROR_FILE_NOT_FOUND},
        {u"\\\\?\\usb#vid_4a82&pid_0082#idle0001#{6bdd1fc6-810f-11d0-bec7-08002be2092f}", ERROR_FILE_NOT_FOUND},
        {u"\\\\.\\HCD0", ERROR_FILE_NOT_FOUND},
        {u"C:\\Windows\\win.ini", ERROR_PATH_NOT_FOUND},  // an ordinary file, whose folder is missing
    };
    for (const Refused& r : refused) {
        // Clears the code left by the row before, so an open that fails without setting an error
        // can't pass on an old value.
        SetLastError(0);
        EXPECT_EQ(OpenDevice(r.path), INVALID_HANDLE_VALUE);
        EXPECT_EQ(GetLastError(), r.error) << platform::Utf16ToUtf8(r.path);
    }
}

TEST_F(DeviceFiles, ARequestGoesPendingAndCompletesThroughItsRecord)
{
    HANDLE file = OpenDevice(device.InterfacePath());
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    std::array<BYTE, 8> buffer{};
    Overlapped io;
    SetEvent(io.record.hEvent);  // starting the request clears it
    // A value that can't be mistaken for a result: the check for 0 below shows that the pending
    // call writes the count.
    DWORD count = 99;
    EXPECT_FALSE(ReadFile(file, buffer.data(), 8, &count, &io.record));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_IO_PENDING));
    EXPECT_EQ(count, 0u);
    EXPECT_FALSE(HasOverlappedIoCompleted(&io.record));
    EXPECT_FALSE(io.Signalled(kStallMs));
    // FALSE means don't wait, so a request still open is reported as ERROR_IO_INCOMPLETE instead
    // of blocking the test.
    EXPECT_FALSE(GetOverlappedResult(file, &io.record, &count, FALSE));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_IO_INCOMPLETE));
    EXPECT_EQ(platform::devices::PendingRequestCount(file), 1u);

    // Three bytes end the 8-byte read early. The count says 3, and the rest of the buffer keeps
    // its zeros.
    device.Engine().QueueStaleData({1, 2, 3});
    ASSERT_TRUE(io.Signalled(kQuickMs));
    EXPECT_TRUE(HasOverlappedIoCompleted(&io.record));
    ASSERT_TRUE(GetOverlappedResult(file, &io.record, &count, FALSE));
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(buffer, (std::array<BYTE, 8>{1, 2, 3, 0, 0, 0, 0, 0}));
    EXPECT_EQ(platform::devices::PendingRequestCount(file), 0u);

    // Without FILE_FLAG_OVERLAPPED the call waits for its request.
    HANDLE plain = OpenDevice(device.InterfacePath(), false);
    ASSERT_NE(plain, INVALID_HANDLE_VALUE);
    // Queued before the read, because the call blocks this thread and nothing else would supply
    // the data.
    device.Engine().QueueStaleData({7, 7});
    EXPECT_TRUE(ReadFile(plain, buffer.data(), 8, &count, nullptr));
    EXPECT_EQ(count, 2u);
    // An overlapped handle needs a record.
    EXPECT_FALSE(ReadFile(file, buffer.data(), 8, &count, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    CloseHandle(plain);
    CloseHandle(file);
}

TEST_F(DeviceFiles, TheDeviceWaitFloorHoldsOnlyLongWaitsForPendingRequests)
{
    using std::chrono::milliseconds;
    using std::chrono::steady_clock;
    // At a hundredth a 3000 ms wait lasts 30 ms: under the floor, one that
    // a pending request's event ends lasts 1.5 s of real time.
    j82test::ScopedTimeScale fast(0.01);
    // From here on a wait of at least 500 ms on a pending request's event lasts at least 1500 ms
    // of real time. Both settings are undone when the test's scope ends.
    j82test::ScopedDeviceWaitFloor floor(1500, 500);
    // Expects the wait to time out and returns the real time it took, measured on a steady clock
    // that changes of the system time don't affect.
    const auto realWait = [](HANDLE event, DWORD ms) {
        const auto start = steady_clock::now();
        EXPECT_EQ(WaitForSingleObject(event, ms), static_cast<DWORD>(WAIT_TIMEOUT));
        return steady_clock::now() - start;
    };
    HANDLE file = OpenDevice(device.InterfacePath());
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    std::array<BYTE, 8> buffer{};
    Overlapped io;
    Overlapped idle;  // no request on it
    DWORD count = 0;
    ASSERT_FALSE(ReadFile(file, buffer.data(), 8, &count, &io.record));
    ASSERT_EQ(GetLastError(), static_cast<DWORD>(ERROR_IO_PENDING));

    // Scaled alone, this wait would last 3000 × 0.01 = 30 ms, so reaching 1500 ms shows that the
    // floor held it.
    EXPECT_GE(realWait(io.record.hEvent, 3000), milliseconds(1500));
    // A wait shorter than the floor's shortest, and a wait on an event
    // without a request, keep the scale (1 and 30 ms; far below the floor).
    EXPECT_LT(realWait(io.record.hEvent, 100), milliseconds(1000));
    // The limit of 1000 ms lies well above the scaled 30 ms, to allow for a slow machine, and
    // still clearly below the floor's 1500 ms.
    EXPECT_LT(realWait(idle.record.hEvent, 3000), milliseconds(1000));
    // An answer ends the held wait at once.
    std::thread answer([&] {
        // Gives the main thread time to enter its wait, so the data arrives while the wait is
        // being held.
        std::this_thread::sleep_for(milliseconds(20));
        device.Engine().QueueStaleData({1, 2, 3});
    });
    const auto start = steady_clock::now();
    EXPECT_EQ(WaitForSingleObject(io.record.hEvent, 3000), WAIT_OBJECT_0);
    // Staying below 1500 ms shows that the answer ended the wait and not the end of the floor.
    EXPECT_LT(steady_clock::now() - start, milliseconds(1500));
    answer.join();
    ASSERT_TRUE(GetOverlappedResult(file, &io.record, &count, FALSE));
    EXPECT_EQ(count, 3u);
    // Once the request completed the event holds no wait.
    ResetEvent(io.record.hEvent);
    // The event was reset, so the wait runs to its timeout again, but with no request pending on
    // it only the scaled 30 ms remain.
    EXPECT_LT(realWait(io.record.hEvent, 3000), milliseconds(1000));
    CloseHandle(file);
}

TEST_F(DeviceFiles, RequestsTheDeviceAnswersWithinTheWindowCompleteAtOnce)
{
    // With a window the calls wait this long for the device's answer. Requests it answers in time
    // return TRUE directly instead of failing with ERROR_IO_PENDING.
    platform::devices::SetCompletionWindow(kQuickMs);
    HANDLE file = OpenDevice(device.InterfacePath());
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    // A classic TEST UNIT READY: its block, then its one status byte.
    const std::array<BYTE, 10> block{};
    Overlapped write;
    DWORD count = 0;
    ASSERT_TRUE(WriteFile(file, block.data(), 10, &count, &write.record));
    EXPECT_EQ(count, 10u);
    // Even a request finished within the call signals its event and fills its record, so code that
    // waits on the event afterwards works the same way.
    EXPECT_TRUE(write.Signalled());
    // Starts as something other than the expected 0, so the check shows that a status byte really
    // arrived.
    BYTE status = 0xFF;
    Overlapped read;
    ASSERT_TRUE(ReadFile(file, &status, 1, &count, &read.record));
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(status, 0);
    ASSERT_TRUE(GetOverlappedResult(file, &read.record, &count, FALSE));
    EXPECT_EQ(count, 1u);
    // A write the engine stalls fails at once with the device's error.
    const std::array<BYTE, 4> notABlock{};
    // The write record can be used again because its first request has completed.
    EXPECT_FALSE(WriteFile(file, notABlock.data(), 4, &count, &write.record));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_GEN_FAILURE));
    CloseHandle(file);
}

TEST_F(DeviceFiles, CancelIoReturnsAtOnceAndTheRequestNeverTouchesItsBufferAgain)
{
    HANDLE file = OpenDevice(device.InterfacePath());
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    // The engine sends the INQUIRY data to a read it holds until released.
    ASSERT_TRUE(SendCommand(file, InquiryNewBlock(5)));
    // Makes the engine keep hold of the next data transfer until ReleaseDelayed, which opens a gap
    // between asking for the cancel and the end of the request.
    sim::PhaseFault delayed;
    delayed.phase = sim::Phase::DataIn;
    delayed.kind = sim::FaultKind::Delayed;
    device.Engine().InjectFault(delayed);
    std::array<BYTE, 5> buffer;
    // A fill other than zero makes any write visible, even one of zeros.
    buffer.fill(0xCC);
    Overlapped io;
    ASSERT_FALSE(ReadFile(file, buffer.data(), 5, nullptr, &io.record));
    ASSERT_EQ(GetLastError(), static_cast<DWORD>(ERROR_IO_PENDING));
    // The cancel must meet a read the engine already holds; otherwise the request could end
    // without the delayed transfer being involved.
    ASSERT_TRUE(device.Engine().WaitForPendingRequests(1, kQuickMs));

    EXPECT_TRUE(CancelIo(file));
    // Asked, not finished: the device still holds the transfer.
    ASSERT_TRUE(device.Engine().WaitForCancelOfDelayed(kQuickMs));
    DWORD count = 0;
    EXPECT_FALSE(GetOverlappedResult(file, &io.record, &count, FALSE));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_IO_INCOMPLETE));
    EXPECT_FALSE(io.Signalled());

    // The device finishes it late, with its data: the request is cancelled.
    EXPECT_EQ(device.Engine().ReleaseDelayed(), 1u);
    ASSERT_TRUE(io.Signalled(kQuickMs));
    EXPECT_FALSE(GetOverlappedResult(file, &io.record, &count, TRUE));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_OPERATION_ABORTED));
    EXPECT_EQ(count, 0u);
    EXPECT_TRUE(std::all_of(buffer.begin(), buffer.end(), [](BYTE b) { return b == 0xCC; }));
    const auto log = sim::CommandLog::Instance().EntriesOf("scanner0");
    // The device did send its 5 bytes without error. The untouched buffer is therefore due to the
    // cancelled request dropping them, not to a transfer that never took place.
    EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const sim::LogEntry& e) {
        return e.phase == sim::LogPhase::DataIn && e.error == 0 && e.length == 5;
    }));
    CloseHandle(file);
}

TEST_F(DeviceFiles, CancelIoTakesTheCallingThreadsRequestsAndCloseHandleTheRest)
{
    HANDLE file = OpenDevice(device.InterfacePath());
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    BYTE mine = 0;
    BYTE theirs = 0;
    Overlapped myRead;
    Overlapped theirRead;
    Overlapped eventWait;
    std::array<BYTE, 16> event{};
    ASSERT_FALSE(ReadFile(file, &mine, 1, nullptr, &myRead.record));
    // CancelIo goes by the thread that started a request, so these two have to be started
    // elsewhere. They stay pending after the thread has ended.
    std::thread other([&] {
        ReadFile(file, &theirs, 1, nullptr, &theirRead.record);
        DeviceIoControl(file, IOCTL_WAIT_ON_DEVICE_EVENT, nullptr, 0, event.data(), 16, nullptr, &eventWait.record);
    });
    other.join();
    // One read from this thread plus a read and an event wait from the other. All three must have
    // reached the engine before the cancel.
    ASSERT_TRUE(device.Engine().WaitForPendingRequests(3, kQuickMs));

    EXPECT_TRUE(CancelIo(file));
    ASSERT_TRUE(myRead.Signalled(kQuickMs));
    DWORD count = 0;
    EXPECT_FALSE(GetOverlappedResult(file, &myRead.record, &count, TRUE));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_OPERATION_ABORTED));
    // The other thread's read must not end, so a short wait that runs out is the expected result.
    EXPECT_FALSE(theirRead.Signalled(kStallMs));
    EXPECT_EQ(platform::devices::PendingRequestCount(file), 2u);

    // The close has to finish the two remaining requests before it returns; the loop below
    // therefore checks their events without waiting.
    ASSERT_TRUE(CloseHandle(file));
    for (Overlapped* io : {&theirRead, &eventWait}) {
        EXPECT_TRUE(io->Signalled());
        // The handle is closed, so the outcome is read from the record itself and not through
        // GetOverlappedResult.
        EXPECT_EQ(io->record.Internal, 0xE0000000u | ERROR_OPERATION_ABORTED);
    }
    // Nothing is delivered into them later.
    device.Engine().QueueStaleData({9});
    device.Engine().RaiseEvent(sim::DeviceEvent{0x81, 2});
    EXPECT_FALSE(ReadFile(file, &mine, 1, nullptr, &myRead.record));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    // The records and buffers are locals that would soon be gone. Unchanged zeros show that data
    // and an event arriving after the close were not written into them.
    EXPECT_EQ(theirs, 0);
    EXPECT_EQ(event, (std::array<BYTE, 16>{}));
}

TEST_F(DeviceFiles, AnUnpluggedDeviceFailsItsHandlesAndItsOpensUntilReplugged)
{
    HANDLE file = OpenDevice(device.InterfacePath());
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    BYTE byte = 0;
    Overlapped pending;
    ASSERT_FALSE(ReadFile(file, &byte, 1, nullptr, &pending.record));

    device.Unplug();
    DWORD count = 0;
    // Unplugging ends the read that was already pending, so this wait returns with an error
    // instead of blocking.
    EXPECT_FALSE(GetOverlappedResult(file, &pending.record, &count, TRUE));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DEVICE_NOT_CONNECTED));
    DWORD error = 0;
    // A new read on the old handle must fail too; only the error matters, so the bytes are
    // ignored.
    ReadWait(file, 1, error);
    EXPECT_EQ(error, static_cast<DWORD>(ERROR_DEVICE_NOT_CONNECTED));
    EXPECT_EQ(OpenDevice(device.InterfacePath()), INVALID_HANDLE_VALUE);
    // Opening reports a missing file, unlike requests on an open handle, which report the lost
    // connection.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    // The engine alone unplugged (the tree still says present): the same.
    platform::devices::SetDevicePresent(device.Tree().instanceId, true);
    EXPECT_EQ(OpenDevice(device.InterfacePath()), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));

    device.Replug();
    HANDLE again = OpenDevice(device.InterfacePath());
    ASSERT_NE(again, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(SendCommand(again, InquiryNewBlock(5)));
    // The old handle stays dead although the device is back and answers on the new one. A client
    // has to open the path again after a replug.
    ReadWait(file, 1, error);
    EXPECT_EQ(error, static_cast<DWORD>(ERROR_DEVICE_NOT_CONNECTED));
    CloseHandle(again);
    CloseHandle(file);
}

}  // namespace
}  // namespace devtest
