// The device objects: the device path and the identifiers read from it,
// opening and closing, transfers that complete at once or later, the
// time-out path and a failing wait.
#include <algorithm>
#include <atomic>
#include <thread>

#include "platform/devices/devices.h"
#include "platform/sync/sync.h"
#include "tests/common/device_link/link_fixture.h"
#include "tests/common/scoped_time_scale.h"

namespace linktest {
namespace {

class DeviceObject : public LinkTest {};

TEST_F(DeviceObject, SetUniqueNameReopensAnOpenDeviceOnlyWhenThePathChanges)
{
    CUSBDevice usb;
    usb.SetUniqueName(device.InterfacePath());
    EXPECT_FALSE(usb.IsOpen());
    EXPECT_TRUE(log->Contains(u"SetUniqueName called with " + device.InterfacePath()));
    EXPECT_EQ(Lines(u"UniqueNameChanged Entered, closing and re-opening device"), 0u);
    ASSERT_TRUE(usb.Open());
    const HANDLE first = usb.GetHandle();

    log->Clear();
    usb.SetUniqueName(device.InterfacePath());
    EXPECT_TRUE(log->Entries().empty());
    EXPECT_EQ(usb.GetHandle(), first);

    // Another spelling of the same interface is another path.
    usb.SetUniqueName(u"\\\\.\\USB#VID_4A82&PID_0082#SIM82000001#{6BDD1FC6-810F-11D0-BEC7-08002BE2092F}");
    EXPECT_EQ(Lines(u"UniqueNameChanged Entered, closing and re-opening device"), 1u);
    EXPECT_EQ(Lines(u"UniqueNameChanged Exit"), 1u);
    ASSERT_TRUE(usb.IsOpen());
    EXPECT_NE(usb.GetHandle(), first);
    EXPECT_FALSE(CloseHandle(first));  // the old handle was closed
}

struct IdentifierCase {
    const char16_t* path;
    DWORD pid;
};

TEST_F(DeviceObject, TheVendorIsTheModelsAndTheProductIsReadFromThePath)
{
    const IdentifierCase kCases[] = {
        {u"\\\\?\\usb#vid_4a82&pid_0082#x#{6bdd1fc6-810f-11d0-bec7-08002be2092f}", 0x0082},
        {u"\\\\?\\usb#vid_1234&pid_00a7#x#{6bdd1fc6-810f-11d0-bec7-08002be2092f}", 0x00A7},
        {u"\\\\?\\usb#vid_0x12&pid_0x7f#x", 0x7F},
        {u"\\\\?\\usb#vid_4a82&pid_ffff#pid_0001", 0xFFFF},
        {u"\\\\?\\usb#VID_4A82&PID_0082#x", 0},  // upper case: not found, left as it was
        {u"\\\\?\\usb#vid_4a82&pid_#x", 0},
    };
    for (const IdentifierCase& c : kCases) {
        CUSBDevice usb;
        usb.SetUniqueName(c.path);
        EXPECT_EQ(usb.VID(), 0x4A82u) << platform::Utf16ToUtf8(c.path);
        EXPECT_EQ(usb.PID(), c.pid) << platform::Utf16ToUtf8(c.path);
    }
    EXPECT_TRUE(log->Contains(u"Detected VID = 0x4A82, PID = 0x00A7"));
}

TEST_F(DeviceObject, AFailedOpenKeepsTheErrorAndTheDestructorClosesAnOpenHandle)
{
    CUSBDevice missing;
    missing.SetUniqueName(u"\\\\?\\usb#vid_4a82&pid_0082#none#{6bdd1fc6-810f-11d0-bec7-08002be2092f}");
    EXPECT_FALSE(missing.Open());
    EXPECT_EQ(missing.LastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_TRUE(
        log->Contains(u"Device Open failed.\nDevice "
                      u"\\\\?\\usb#vid_4a82&pid_0082#none#{6bdd1fc6-810f-11d0-bec7-08002be2092f}"
                      u".\nGetLastError = 0x00000002"));

    HANDLE handle = nullptr;
    OVERLAPPED pending{};
    pending.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    BYTE byte = 0;
    {
        CUSBDevice usb;
        OpenDevice(usb);
        handle = usb.GetHandle();
        ASSERT_FALSE(ReadFile(handle, &byte, 1, nullptr, &pending));
        ASSERT_TRUE(device.Engine().WaitForPendingRequests(1, 5000));
    }
    // Gone with the object: the handle is closed, its request ended.
    EXPECT_FALSE(CloseHandle(handle));
    EXPECT_EQ(WaitForSingleObject(pending.hEvent, 0), WAIT_OBJECT_0);
    EXPECT_EQ(pending.Internal, 0xE0000000u | ERROR_OPERATION_ABORTED);
    CloseHandle(pending.hEvent);
}

TEST_F(DeviceObject, ATransferCompletesAtOnceOrThroughItsEvent)
{
    TestUsbDevice usb;
    OpenDevice(usb);
    std::array<BYTE, 8> buffer{};

    // Pending: the read is under way before the engine has anything.
    DWORD bytes = 0;
    std::thread reader([&] { bytes = usb.Read(buffer.data(), 8, false); });
    ASSERT_TRUE(device.Engine().WaitForPendingRequests(1, 5000));
    // The engine may hold the request before the reader has seen it pending:
    // the data comes only once the reader waits on its event.
    const DWORD waitStart = GetTickCount();
    while (!log->Contains(u"WaitOverlappedResult Entered.") && GetTickCount() - waitStart < 5000) Sleep(1);
    device.Engine().QueueStaleData({1, 2, 3});
    reader.join();
    EXPECT_EQ(bytes, 3u);
    EXPECT_EQ(usb.LastError(), 0u);
    EXPECT_EQ(buffer, (std::array<BYTE, 8>{1, 2, 3}));
    EXPECT_EQ(Lines(u"WaitOverlappedResult Exit [TRUE]"), 1u);

    // At once: the device answers within the completion window.
    platform::devices::SetCompletionWindow(5000);
    log->Clear();
    device.Engine().QueueStaleData({4, 5});
    EXPECT_EQ(usb.Read(buffer.data(), 8, false), 2u);
    const std::array<BYTE, 10> testUnitReady{};
    EXPECT_EQ(usb.Write(testUnitReady.data(), 10, false), 10u);
    EXPECT_EQ(usb.Read(buffer.data(), 1, false), 1u);  // its status
    EXPECT_EQ(buffer[0], 0);
    EXPECT_EQ(Lines(u"WaitOverlappedResult Entered."), 0u);
    EXPECT_EQ(Lines(u"Device Read Exit. Bytes Read 2"), 1u);
    EXPECT_EQ(Lines(u"Device Write Exit. Bytes Written 10"), 1u);
}

TEST_F(DeviceObject, ATimedOutTransferIsCancelledAndSettledBeforeItReturns)
{
    j82test::ScopedTimeScale fast(0.05);  // the 10000 ms timeout lasts 500 ms
    CUSBDevice usb;
    OpenDevice(usb);
    // The engine answers the read late and finishes it only when released.
    ASSERT_TRUE(SendInquiry(usb));
    sim::PhaseFault delayed;
    delayed.phase = sim::Phase::DataIn;
    delayed.kind = sim::FaultKind::Delayed;
    device.Engine().InjectFault(delayed);

    std::array<BYTE, 5> buffer;
    buffer.fill(0xCC);
    std::atomic<bool> returned{false};
    DWORD bytes = 99;
    std::thread reader([&] {
        bytes = usb.Read(buffer.data(), 5, false);
        returned = true;
    });
    // The time-out cancels the read; until the device lets go of it the
    // transfer does not return.
    ASSERT_TRUE(device.Engine().WaitForCancelOfDelayed(INFINITE));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(returned);
    EXPECT_EQ(device.Engine().ReleaseDelayed(), 1u);
    reader.join();

    EXPECT_EQ(bytes, 0u);
    EXPECT_EQ(usb.LastError(), static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_EQ(platform::devices::PendingRequestCount(usb.GetHandle()), 0u);
    // The late data never reached the buffer.
    EXPECT_TRUE(std::all_of(buffer.begin(), buffer.end(), [](BYTE b) { return b == 0xCC; }));
    EXPECT_TRUE(log->Contains(u"WaitObject result 0x00000102"));
    EXPECT_TRUE(log->Contains(u"Device Read failed, GetLastError = 0x00000102"));
    EXPECT_TRUE(log->Contains(u"WaitOverlappedResult Exit [FALSE]"));
}

TEST_F(DeviceObject, AFailedWaitKeepsItsOwnError)
{
    CUSBDevice usb;
    OpenDevice(usb);
    BYTE byte = 0;
    platform::InjectFailure(platform::FailurePoint::MsgWaitForMultipleObjects, ERROR_INVALID_HANDLE, 1);
    EXPECT_EQ(usb.Read(&byte, 1, false), 0u);
    platform::ClearInjectedFailures();
    EXPECT_EQ(usb.LastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_TRUE(log->Contains(u"WaitObject result 0xFFFFFFFF"));
    EXPECT_TRUE(log->Contains(u"Device Read failed, GetLastError = 0x00000006"));
    // The read was cancelled and settled before the transfer returned.
    EXPECT_EQ(platform::devices::PendingRequestCount(usb.GetHandle()), 0u);
    EXPECT_EQ(device.Engine().PendingRequestCount(), 0u);
}

}  // namespace
}  // namespace linktest
