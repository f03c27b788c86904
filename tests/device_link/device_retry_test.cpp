// One recovery attempt per transfer: the first attempt's error, the retry
// flag and the direction decide between a reopen, a pipe reset (1 or 2) and
// nothing; the number of attempts and the final result follow.
#include "driver/device/engine_request_record.h"
#include "tests/common/device_link/link_fixture.h"
#include "tests/common/scoped_time_scale.h"

namespace linktest {
namespace {

// The two control kinds send the same request and differ only in the output buffer, which decides
// the pipe a recovery resets.
enum class Transfer { Read, Write, ControlWithOutput, ControlWithoutOutput };

// The fields up to failures set up the call and its fault; those from reopened on are what must be
// seen afterwards.
struct RetryCase {
    const char* name;
    Transfer transfer;
    DWORD error;  // of the first attempt
    bool retry;
    std::uint32_t failures;  // attempts the fault strikes
    bool reopened;
    std::vector<std::string> pipeActions;
    size_t attempts;
    DWORD finalError;  // 0: the transfer succeeded
    // GoogleTest finds this function by its name and prints the row's name in place of its raw
    // bytes.
    friend void PrintTo(const RetryCase& c, std::ostream* os) { *os << c.name; }
};

class TransferRetry : public LinkTest, public testing::WithParamInterface<RetryCase> {
protected:
    // What the engine saw of each attempt.
    size_t Attempts(Transfer transfer) const
    {
        size_t n = 0;
        for (const sim::LogEntry& e : SimLog()) {
            switch (transfer) {
            case Transfer::Read:
                // A read is counted by its entries on the read pipe: data of the command, stale
                // bytes, or a request cancelled after a time-out.
                n += e.pipe == sim::kReadPipe &&
                     (e.phase == sim::LogPhase::DataIn || e.phase == sim::LogPhase::StaleIn ||
                      e.phase == sim::LogPhase::RequestCancelled);
                break;
            case Transfer::Write: n += e.phase == sim::LogPhase::Command && e.pipe == sim::kWritePipe; break;
            case Transfer::ControlWithOutput:
            case Transfer::ControlWithoutOutput:
                // Both control kinds arrive on the control channel, so a Command entry there
                // stands for one attempt.
                n += e.phase == sim::LogPhase::Command && e.pipe == sim::kControlChannel;
                break;
            }
        }
        return n;
    }
};

// Arms the fault, makes a single transfer, then compares its result, the engine's log and the
// driver's log with the row.
TEST_P(TransferRetry, RecoversOnceByTheErrorAndTheDirection)
{
    const RetryCase& c = GetParam();
    j82test::ScopedTimeScale fast(0.05);  // a read nobody answers times out in 500 ms
    CUSBDevice usb;
    OpenDevice(usb);

    sim::PhaseFault fault;
    fault.kind = sim::FaultKind::Error;
    fault.error = c.error;
    // With 1 the retry meets a working device; with 2 the write and control retries fail with the
    // same error again.
    fault.times = c.failures;
    std::array<BYTE, 16> buffer{};
    if (c.transfer == Transfer::Read) {
        // The INQUIRY's data is what the first read meets; stale bytes queued
        // behind it are what a second read gets.
        ASSERT_TRUE(SendInquiry(usb));
        fault.phase = sim::Phase::DataIn;
        device.Engine().InjectFault(fault);
        // The retried read takes these two bytes, hence the 2 expected below. With two failures
        // nothing is queued, so the second read times out and its row expects WAIT_TIMEOUT, not
        // 1167.
        if (c.failures == 1) device.Engine().QueueStaleData({0x5A, 0x5B});
    } else {
        fault.phase = sim::Phase::Command;
        device.Engine().InjectFault(fault);
    }
    // The counts below are for the transfer alone, so whatever the open and the INQUIRY logged has
    // to go first.
    sim::CommandLog::Instance().Clear();
    log->Clear();

    bool succeeded = false;
    std::array<BYTE, 12> block{0xE2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5, 0};
    auto record = BuildEngineCommandRecord(block.data());
    DWORD returned = 0;
    switch (c.transfer) {
    case Transfer::Read: succeeded = usb.Read(buffer.data(), 16, c.retry) == 2; break;
    case Transfer::Write: succeeded = usb.Write(buffer.data(), 10, c.retry) == 10; break;
    // With an output buffer the request counts as a transfer in, and error 31 resets pipe 1;
    // without one, below, it resets pipe 2.
    case Transfer::ControlWithOutput:
        succeeded =
            usb.DeviceIoControl(IOCTL_SEND_USB_REQUEST, record.data(), 24, block.data(), 12, &returned, c.retry);
        break;
    case Transfer::ControlWithoutOutput:
        succeeded = usb.DeviceIoControl(IOCTL_SEND_USB_REQUEST, record.data(), 24, nullptr, 0, &returned, c.retry);
        break;
    }

    EXPECT_EQ(succeeded, c.finalError == 0);
    EXPECT_EQ(usb.LastError(), c.finalError);
    EXPECT_EQ(Attempts(c.transfer), c.attempts);
    EXPECT_EQ(PipeActions(), c.pipeActions);
    EXPECT_EQ(Lines(u"Attempting recovery from possible device disconnection"), c.reopened ? 1u : 0u);
    EXPECT_EQ(Lines(u"Recovered from device disconnection"), c.reopened ? 1u : 0u);
    // This line goes with a pipe reset; a reopen or an error that is not retried must not log it.
    EXPECT_EQ(Lines(u"Try something here"), c.pipeActions.empty() ? 0u : 1u);
    // Asked after every failed attempt.
    const size_t failed = c.attempts - (c.finalError == 0 ? 1 : 0);
    // WriteFailingTwice makes 2 attempts and ends with 31, so 2 lines are due although only one
    // reset is made. WriteNotConnectedReopens succeeds in the end: 2 - 1 = 1 line.
    EXPECT_EQ(Lines(u"IoErrorOccurred Entered"), c.retry ? failed : 0u);
    // A transfer that failed for good leaves the device open as well.
    EXPECT_TRUE(usb.IsOpen());
}

using T = Transfer;
using Actions = std::vector<std::string>;

// Errors 1167 and 5 lead to a reopen, 31 to a reset of the pipe for the direction, 995 and 433 to
// neither. No row expects more than 2 attempts. The row's name becomes part of the test's name, so
// keep it unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    FirstAttempts, TransferRetry,
    testing::Values(
        RetryCase{"ReadNotConnectedReopens", T::Read, 1167, true, 1, true, {}, 2, 0},
        RetryCase{"ReadAccessDeniedReopens", T::Read, 5, true, 1, true, {}, 2, 0},
        RetryCase{"ReadGeneralFailureResetsTheReadPipe", T::Read, 31, true, 1, false, Actions{"reset 1"}, 2, 0},
        RetryCase{"ReadAbortedIsNotRetried", T::Read, 995, true, 1, false, {}, 1, 995},
        RetryCase{"ReadNoSuchDeviceIsNotRetried", T::Read, 433, true, 1, false, {}, 1, 433},
        RetryCase{"ReadWithoutRetry", T::Read, 1167, false, 1, false, {}, 1, 1167},
        RetryCase{"ReadSecondFailureEndsTheLoop", T::Read, 1167, true, 2, true, {}, 2, WAIT_TIMEOUT},
        RetryCase{"WriteNotConnectedReopens", T::Write, 1167, true, 1, true, {}, 2, 0},
        RetryCase{"WriteGeneralFailureResetsTheWritePipe", T::Write, 31, true, 1, false, Actions{"reset 2"}, 2, 0},
        RetryCase{"WriteFailingTwice", T::Write, 31, true, 2, false, Actions{"reset 2"}, 2, 31},
        RetryCase{"WriteWithoutRetry", T::Write, 31, false, 1, false, {}, 1, 31},
        RetryCase{"WriteNoSuchDeviceIsNotRetried", T::Write, 433, true, 1, false, {}, 1, 433},
        RetryCase{"ControlWithOutputResetsTheReadPipe", T::ControlWithOutput, 31, true, 1, false, Actions{"reset 1"}, 2,
                  0},
        RetryCase{"ControlWithOutputAccessDeniedReopens", T::ControlWithOutput, 5, true, 1, true, {}, 2, 0},
        RetryCase{"ControlWithoutOutputResetsTheWritePipe", T::ControlWithoutOutput, 31, true, 1, false,
                  Actions{"reset 2"}, 2, 0},
        RetryCase{"ControlWithoutOutputFailingTwice", T::ControlWithoutOutput, 1167, true, 2, true, {}, 2, 1167}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace linktest
