// The still-image driver's I/O controls on a device file: pipe reset and
// cancel, the USB request with its 24-byte record, the device-event wait.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "sim/engine/command_log.h"
#include "tests/platform_devices/device_files.h"

namespace devtest {
namespace {

// Gives each test a running simulated device, an overlapped handle on it and an empty log. The
// command log is shared by the whole process, so without the clear, entries of earlier tests would
// be counted in the size and emptiness checks.
class DeviceControls : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(device.Status(), 0u);
        file = OpenDevice(device.InterfacePath());
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        sim::CommandLog::Instance().Clear();
    }
    void TearDown() override { CloseHandle(file); }

    // Runs one I/O control to its end: its error (0 success) and bytes returned.
    DWORD Control(DWORD code, void* in, DWORD inSize, void* out, DWORD outSize, DWORD* returned = nullptr)
    {
        // The record and its event live on this stack. Both ways out either have no request
        // outstanding or have waited for it, so nothing completes into a dead record.
        Overlapped io;
        DWORD count = 0;
        // FALSE with ERROR_IO_PENDING means the request was started; another error means it was
        // refused outright. For a started one, GetOverlappedResult blocks until the end and
        // supplies the final byte count.
        if (!DeviceIoControl(file, code, in, inSize, out, outSize, &count, &io.record)) {
            if (GetLastError() != ERROR_IO_PENDING) return GetLastError();
            if (!GetOverlappedResult(file, &io.record, &count, TRUE)) return GetLastError();
        }
        // Written only on success; after an error the caller's variable keeps its old value.
        if (returned != nullptr) *returned = count;
        return 0;
    }

    std::vector<sim::LogEntry> Log() const { return sim::CommandLog::Instance().EntriesOf("scanner0"); }

    sim::InstalledDevice device;
    HANDLE file = INVALID_HANDLE_VALUE;
};

TEST_F(DeviceControls, PipeResetAndCancelTakeAFourBytePipeNumber)
{
    DWORD pipe = 2;
    EXPECT_EQ(Control(IOCTL_RESET_PIPE, &pipe, 4, nullptr, 0), 0u);
    // A second, different pipe number shows that the log records the number passed in, and in the
    // order of the calls.
    pipe = 1;
    EXPECT_EQ(Control(IOCTL_RESET_PIPE, &pipe, 4, nullptr, 0), 0u);
    const auto log = Log();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].phase, sim::LogPhase::PipeReset);
    EXPECT_EQ(log[0].pipe, 2u);
    EXPECT_EQ(log[1].pipe, 1u);

    // A pipe cancel ends the pipe's pending reads, of every handle.
    HANDLE other = OpenDevice(device.InterfacePath());
    BYTE byte = 0;
    Overlapped read;
    ASSERT_FALSE(ReadFile(other, &byte, 1, nullptr, &read.record));
    // ReadFile returns before the engine necessarily holds the read. Cancelling earlier could find
    // nothing to cancel and leave the wait below without an end.
    ASSERT_TRUE(device.Engine().WaitForPendingRequests(1, kQuickMs));
    // The cancel goes through file although the read was started on other. The variable still
    // holds 1 from the second reset, so that is the pipe being cancelled.
    EXPECT_EQ(Control(IOCTL_CANCEL_IO, &pipe, 4, nullptr, 0), 0u);
    DWORD count = 0;
    EXPECT_FALSE(GetOverlappedResult(other, &read.record, &count, TRUE));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_OPERATION_ABORTED));
    CloseHandle(other);

    // First a good pointer with a short size, then the right size with no pointer: each is enough
    // for a refusal.
    EXPECT_EQ(Control(IOCTL_RESET_PIPE, &pipe, 2, nullptr, 0), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(Control(IOCTL_RESET_PIPE, nullptr, 4, nullptr, 0), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    pipe = 7;
    EXPECT_EQ(Control(IOCTL_RESET_PIPE, &pipe, 4, nullptr, 0), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    // An unknown control code has its own error, distinct from a known code with bad arguments.
    EXPECT_EQ(Control(0x80002000, &pipe, 4, nullptr, 0), static_cast<DWORD>(ERROR_INVALID_FUNCTION));
}

// One USB request record and what becomes of it.
struct RecordCase {
    const char* name;
    UsbRequest request;
    // The table can't hold the data pointer because the block is a local of the test body. When
    // this is false the pointer stays null while the length may still say 12.
    bool withData;
    // The size told to the call, not that of the array, which is 24 in every row. 23 and 25
    // therefore test the size check alone.
    DWORD recordSize;
    DWORD error;  // 0: the engine took the command block
    // Makes gtest print the row's name in a failure message instead of the raw bytes of the
    // struct.
    friend void PrintTo(const RecordCase& c, std::ostream* os) { *os << c.name; }
};

class UsbRequestRecord : public DeviceControls, public testing::WithParamInterface<RecordCase> {};

// Three outcomes are told apart. An accepted record logs a successful 12-byte command,
// ERROR_INVALID_PARAMETER must leave the log empty, and ERROR_GEN_FAILURE comes from the engine,
// so there only the absence of a successful command is checked.
TEST_P(UsbRequestRecord, IsCheckedFieldByFieldBeforeItReachesTheDevice)
{
    const RecordCase& c = GetParam();
    const auto block = InquiryNewBlock(5);
    UsbRequest request = c.request;
    // Record() stores just the address, so block has to outlive the request; Control waits for the
    // end before it returns.
    if (c.withData) request.data = block.data();
    auto record = request.Record();
    DWORD returned = 0;
    EXPECT_EQ(Control(IOCTL_SEND_USB_REQUEST, record.data(), c.recordSize, nullptr, 0, &returned), c.error);
    const auto log = Log();
    const bool commandRan = std::any_of(log.begin(), log.end(), [](const sim::LogEntry& e) {
        return e.phase == sim::LogPhase::Command && e.error == 0 && e.length == 12;
    });
    EXPECT_EQ(commandRan, c.error == 0);
    if (c.error == 0) {
        // The count is the 12 data bytes sent, not the 24 bytes of the record.
        EXPECT_EQ(returned, 12u);
        EXPECT_EQ(log.front().bytes, std::vector<std::uint8_t>(block.begin(), block.end()));
    }
    // Refused records never reach the engine at all.
    if (c.error == ERROR_INVALID_PARAMETER) {
        EXPECT_TRUE(log.empty());
    }
}

// Leaves the data pointer null; the test body fills it in for rows that want data.
UsbRequest Request(DWORD value, DWORD length, DWORD index, BYTE request, BYTE type, BYTE directionIn)
{
    UsbRequest r;
    r.value = value;
    r.length = length;
    r.index = index;
    r.request = request;
    r.requestType = type;
    r.directionIn = directionIn;
    return r;
}

// Bit 7 of the request type gives the transfer direction and must agree with the direction flag:
// 0x40 has it clear and goes with 0, 0xC0 has it set and goes with 1. The pair 0x40 with 1 is thus
// refused, while 0xC0 with 1 is well-formed and reaches the engine. 0x10000 is the first number
// that no longer fits in 16 bits.
INSTANTIATE_TEST_SUITE_P(
    Records, UsbRequestRecord,
    testing::Values(
        RecordCase{"EngineCommand", Request(0, 12, 0, 4, 0x40, 0), true, 24, 0},
        RecordCase{"ShortRecord", Request(0, 12, 0, 4, 0x40, 0), true, 23, ERROR_INVALID_PARAMETER},
        RecordCase{"LongRecord", Request(0, 12, 0, 4, 0x40, 0), true, 25, ERROR_INVALID_PARAMETER},
        RecordCase{"DirectionFlagOtherThanZeroOrOne", Request(0, 12, 0, 4, 0x40, 2), true, 24, ERROR_INVALID_PARAMETER},
        RecordCase{"DirectionFlagAgainstTheRequestType", Request(0, 12, 0, 4, 0x40, 1), true, 24,
                   ERROR_INVALID_PARAMETER},
        RecordCase{"ValueBeyondSixteenBits", Request(0x10000, 12, 0, 4, 0x40, 0), true, 24, ERROR_INVALID_PARAMETER},
        RecordCase{"IndexBeyondSixteenBits", Request(0, 12, 0x10000, 4, 0x40, 0), true, 24, ERROR_INVALID_PARAMETER},
        RecordCase{"LengthWithoutData", Request(0, 12, 0, 4, 0x40, 0), false, 24, ERROR_INVALID_PARAMETER},
        // Well-formed requests the engine does not know: it stalls them.
        RecordCase{"OtherVendorRequest", Request(0, 12, 0, 5, 0x40, 0), true, 24, ERROR_GEN_FAILURE},
        RecordCase{"EngineRequestWithAValue", Request(1, 12, 0, 4, 0x40, 0), true, 24, ERROR_GEN_FAILURE},
        RecordCase{"DeviceToHostRequest", Request(0, 12, 0, 4, 0xC0, 1), true, 24, ERROR_GEN_FAILURE}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DeviceControls, TheDeviceEventWaitStaysPendingUntilTheDeviceRaisesOne)
{
    std::array<BYTE, 16> event{};
    Overlapped io;
    DWORD count = 0;
    ASSERT_FALSE(DeviceIoControl(file, IOCTL_WAIT_ON_DEVICE_EVENT, nullptr, 0, event.data(), 16, &count, &io.record));
    ASSERT_EQ(GetLastError(), static_cast<DWORD>(ERROR_IO_PENDING));
    // Nothing has raised an event yet, so the wait must still be open after this short pause.
    EXPECT_FALSE(io.Signalled(kStallMs));

    const sim::DeviceEvent raised{0x82, 2, 3, 0, 0, 0, 0x11};
    device.Engine().RaiseEvent(raised);
    ASSERT_TRUE(io.Signalled(kQuickMs));
    // Asks without waiting, as the signalled event already means the result is there.
    ASSERT_TRUE(GetOverlappedResult(file, &io.record, &count, FALSE));
    EXPECT_EQ(count, 16u);
    EXPECT_TRUE(std::equal(event.begin(), event.end(), raised.begin()));

    // One byte short of an event. The refusal has to come at once: Control waits without a limit,
    // and no further event is raised to end it.
    std::array<BYTE, 15> tooSmall{};
    EXPECT_EQ(Control(IOCTL_WAIT_ON_DEVICE_EVENT, nullptr, 0, tooSmall.data(), 15),
              static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

}  // namespace
}  // namespace devtest
