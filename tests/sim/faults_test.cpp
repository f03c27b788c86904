// Fault injection per phase, a failing read's partial data, stale data and
// endless data, all seen through the client as the transport would see them.
#include <gtest/gtest.h>

#include <string>

#include "sim/engine/sense_data.h"
#include "tests/common/sim/sim_fixture.h"
#include "tests/sim/test_commands.h"

namespace simtest {
namespace {

using sim::FaultKind;
using sim::LogPhase;
using sim::Phase;

// The longest wait for one phase in RunFaulted. A NeverComplete case waits it out in full, so a
// larger value makes those cases slower by as much.
constexpr DWORD kPhaseMs = 500;

// The part of a PipeResult that the cases compare. An error of 0 with 0 bytes is a successful
// empty transfer, which is not the same as a timeout.
struct Outcome {
    DWORD error;
    std::uint32_t transferred;
};

// One phase fault, the transaction it strikes and what each phase that ran
// gave, in order (command, data, status).
struct FaultCase {
    const char* name;
    bool classic;
    bool write;  // the test write (data-out) instead of the test read
    sim::PhaseFault fault;
    // RunFaulted stops after the first phase with an error, so an entry with a nonzero error can
    // only be the last one. The count must match exactly.
    std::vector<Outcome> phases;
    // 0 is the control channel, 1 bulk-in and 2 bulk-out. It is compared for Error and
    // NeverComplete faults only.
    std::uint32_t loggedChannel;  // where the faulted operation shows in the log
    // With -1 the check is skipped. Any other value needs a last phase that carried the three
    // status bytes of the second generation, so it does not fit a classic case.
    int statusByte = -1;          // the status the last phase carried, when checked
    friend void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }
};

// The meaning of value follows the kind: an error code for Error, a byte count for ShortTransfer,
// and nothing for NeverComplete. Fault(Phase::Command, FaultKind::ShortTransfer, 4) sets bytes to
// 4 and leaves error at its default.
sim::PhaseFault Fault(Phase phase, FaultKind kind, std::uint32_t value = 0)
{
    sim::PhaseFault f;
    f.phase = phase;
    f.kind = kind;
    if (kind == FaultKind::Error) f.error = value;
    if (kind == FaultKind::ShortTransfer) f.bytes = value;
    return f;
}

struct Ran {
    std::vector<Outcome> phases;
    // The data of the last phase that ran, whichever that was. It is a status reply only when the
    // run got as far as the status phase.
    std::vector<std::uint8_t> status;
};

Ran RunFaulted(DeviceEndpointClient& client, const FaultCase& c)
{
    Ran ran;
    // Records one phase and tells the caller whether to go on. A short transfer has error 0, so it
    // counts as success here and the run continues; that is how CommandShort comes to have a
    // second outcome.
    auto add = [&](const sim::PipeResult& r) {
        ran.phases.push_back(Outcome{r.error, r.transferred});
        ran.status = r.data;
        return r.error == 0;
    };
    if (c.classic) {
        // The classic TEST UNIT READY: no data phase.
        const sim::PipeResult command = client.BulkOut(Block10{}, kPhaseMs);
        // A short command has error 0, so the length needs its own check. In ClassicCommandShort 6
        // of the 10 bytes are taken, and the run ends with the single outcome {0, 6}.
        if (!add(command) || command.transferred != 10) return ran;
        add(client.BulkIn(1, kPhaseMs));
        return ran;
    }
    // Both directions move eight bytes, so an untouched data phase shows as {0, 8} and a
    // ShortTransfer of 3 as {0, 3}.
    const Block12 block = TestBlock(c.write ? kTestWrite : kTestRead, 8);
    // Unlike the classic branch, this one does not stop on a short command. After 4 of 12 bytes it
    // still tries the data phase, to show that the device has nothing to send and the read times
    // out.
    if (!add(client.VendorRequest(EngineCommandSetup(), block, kPhaseMs))) return ran;
    const sim::PipeResult data = c.write ? client.BulkOut(std::vector<std::uint8_t>(8, 0x5A), kPhaseMs)
                                         : client.BulkIn(8, kPhaseMs);
    if (!add(data)) return ran;
    // The second generation's status is three bytes long, with the status byte last.
    add(client.BulkIn(3, kPhaseMs));
    return ran;
}

class PhaseFaults : public testing::TestWithParam<FaultCase> {};

TEST_P(PhaseFaults, StrikeTheirPhaseAndLeaveTheNextCommandClean)
{
    const FaultCase& c = GetParam();
    ServedDevice served("scanner0", sim::J82Profile(), TableWithTestCommands());
    auto client = served.Connect();
    // Injected after connecting and just before the run, so the run's own phases are the first it
    // can strike.
    served.device.InjectFault(c.fault);

    const Ran ran = RunFaulted(*client, c);
    // An assertion, because the loop below uses the same index for both lists.
    ASSERT_EQ(ran.phases.size(), c.phases.size());
    for (std::size_t i = 0; i < ran.phases.size(); ++i) {
        EXPECT_EQ(ran.phases[i].error, c.phases[i].error) << "phase " << i;
        EXPECT_EQ(ran.phases[i].transferred, c.phases[i].transferred) << "phase " << i;
    }
    if (c.statusByte >= 0) {
        ASSERT_EQ(ran.status.size(), 3u);
        EXPECT_EQ(ran.status[2], c.statusByte);
    }

    // The log shows where the fault struck; a held request shows as 997 and
    // then as cancelled, on its channel.
    const auto log = LogOf("scanner0");
    // A shortened phase completes with error 0, so the log has no error code to search for; its
    // effect shows in the transferred counts instead.
    if (c.fault.kind != FaultKind::ShortTransfer) {
        const DWORD logged = c.fault.kind == FaultKind::Error ? c.fault.error : 997u;
        const auto struck =
            std::find_if(log.begin(), log.end(), [&](const sim::LogEntry& e) { return e.error == logged; });
        ASSERT_NE(struck, log.end());
        EXPECT_EQ(struck->pipe, c.loggedChannel);
    }
    if (c.fault.kind == FaultKind::NeverComplete) {
        ASSERT_FALSE(log.empty());
        // The run stops at the timed-out phase and the log was copied before the next command, so
        // the cancellation has to be the very last entry.
        EXPECT_EQ(log.back().phase, LogPhase::RequestCancelled);
        EXPECT_EQ(log.back().pipe, c.loggedChannel);
        // A request still held by the device could take data meant for a later one, so the timeout
        // must leave none behind.
        EXPECT_EQ(served.device.PendingRequestCount(), 0u);
    }

    // Whatever the fault left, the next command works and reads only its own
    // bytes.
    const Transaction next = SecondGeneration(*client, RequestSenseNew(), 44);
    ASSERT_TRUE(next.data);
    // The exact size matters. Had the five bytes that DataInShort did not deliver (8 - 3) stayed
    // queued, they would arrive here in place of the 44-byte sense.
    EXPECT_EQ(next.data->data.size(), 44u);
    EXPECT_EQ(next.StatusByte(), 0);
}

// A second-generation command phase that went through: the whole 12-byte block was taken.
const Outcome kSent{0, 12};
// 258 is WAIT_TIMEOUT: the wait ran out with no byte moved.
const Outcome kTimedOut{258, 0};

// Each list reads in phase order. StatusAborted, for example, has the command sent, 8 data bytes
// read, then a status phase that fails with 995 on channel 1. The error values are Win32 codes, as
// the case names say.
INSTANTIATE_TEST_SUITE_P(
    EveryPhase, PhaseFaults,
    testing::Values(
        FaultCase{"CommandAccessDenied", false, false, Fault(Phase::Command, FaultKind::Error, 5), {{5, 0}}, 0},
        FaultCase{"CommandGeneralFailure", false, false, Fault(Phase::Command, FaultKind::Error, 31), {{31, 0}}, 0},
        FaultCase{"CommandNoSuchDevice", false, false, Fault(Phase::Command, FaultKind::Error, 433), {{433, 0}}, 0},
        FaultCase{"CommandAborted", false, false, Fault(Phase::Command, FaultKind::Error, 995), {{995, 0}}, 0},
        FaultCase{"CommandNotConnected", false, false, Fault(Phase::Command, FaultKind::Error, 1167), {{1167, 0}}, 0},
        FaultCase{
            "CommandNeverCompletes", false, false, Fault(Phase::Command, FaultKind::NeverComplete), {kTimedOut}, 0},
        // A short command phase: the block is not taken, nothing follows.
        FaultCase{
            "CommandShort", false, false, Fault(Phase::Command, FaultKind::ShortTransfer, 4), {{0, 4}, kTimedOut}, 0},
        FaultCase{
            "DataOutGeneralFailure", false, true, Fault(Phase::DataOut, FaultKind::Error, 31), {kSent, {31, 0}}, 2},
        FaultCase{"DataOutNeverCompletes",
                  false,
                  true,
                  Fault(Phase::DataOut, FaultKind::NeverComplete),
                  {kSent, kTimedOut},
                  2},
        // A short data-out phase ends the command with CHECK CONDITION.
        FaultCase{"DataOutShort",
                  false,
                  true,
                  Fault(Phase::DataOut, FaultKind::ShortTransfer, 3),
                  {kSent, {0, 3}, {0, 3}},
                  2,
                  2},
        FaultCase{
            "DataInNotConnected", false, false, Fault(Phase::DataIn, FaultKind::Error, 1167), {kSent, {1167, 0}}, 1},
        FaultCase{"DataInNeverCompletes",
                  false,
                  false,
                  Fault(Phase::DataIn, FaultKind::NeverComplete),
                  {kSent, kTimedOut},
                  1},
        // A short data-in phase with GOOD status.
        FaultCase{"DataInShort",
                  false,
                  false,
                  Fault(Phase::DataIn, FaultKind::ShortTransfer, 3),
                  {kSent, {0, 3}, {0, 3}},
                  1,
                  0},
        FaultCase{
            "StatusAborted", false, false, Fault(Phase::Status, FaultKind::Error, 995), {kSent, {0, 8}, {995, 0}}, 1},
        FaultCase{"StatusNeverCompletes",
                  false,
                  false,
                  Fault(Phase::Status, FaultKind::NeverComplete),
                  {kSent, {0, 8}, kTimedOut},
                  1},
        FaultCase{
            "StatusShort", false, false, Fault(Phase::Status, FaultKind::ShortTransfer, 1), {kSent, {0, 8}, {0, 1}}, 1},
        FaultCase{"ClassicCommandShort", true, false, Fault(Phase::Command, FaultKind::ShortTransfer, 6), {{0, 6}}, 2},
        FaultCase{"ClassicCommandAccessDenied", true, false, Fault(Phase::Command, FaultKind::Error, 5), {{5, 0}}, 2},
        FaultCase{"ClassicStatusEmpty",
                  true,
                  false,
                  Fault(Phase::Status, FaultKind::ShortTransfer, 0),
                  {{0, 10}, {0, 0}},
                  1}),
    [](const auto& info) { return std::string(info.param.name); });

// A fault with an opcode and a count: a command with another opcode passes, the next two test
// reads fail in their status phase, and the third succeeds.
TEST(PhaseFaultFilter, StrikeOnlyTheirOpcodeAndOnlyAsOftenAsArmed)
{
    ServedDevice served("scanner0", sim::J82Profile(), TableWithTestCommands());
    auto client = served.Connect();
    sim::PhaseFault fault = Fault(Phase::Status, FaultKind::Error, 31);
    fault.opcode = kTestRead;
    fault.times = 2;
    served.device.InjectFault(fault);

    // This must not use up one of the two strikes. If it did, the second read of the loop below
    // would succeed and fail the test.
    EXPECT_EQ(SecondGeneration(*client, RequestSenseNew(), 44).StatusByte(), 0);  // another opcode
    for (int i = 0; i < 2; ++i) {
        const Transaction t = SecondGeneration(*client, TestBlock(kTestRead, 8), 8);
        ASSERT_TRUE(t.status);
        EXPECT_EQ(t.status->error, 31u);
    }
    // Both strikes are spent, so the same command now gets through.
    EXPECT_EQ(SecondGeneration(*client, TestBlock(kTestRead, 8), 8).StatusByte(), 0);
}

// A read that fails sends what it has, then CHECK CONDITION; the sense tells
// why. With nothing left its data transfer is empty.
struct PartialCase {
    const char* name;
    // How many of the 100 requested bytes arrive before the failure. The rest is what the sense
    // reports: 70 for 30 delivered, 100 for none.
    std::uint32_t partial;
    friend void PrintTo(const PartialCase& c, std::ostream* os) { *os << c.name; }
};

class FailingRead : public testing::TestWithParam<PartialCase> {};

// Arms a CHECK CONDITION for the test read, then follows it through three places: the shortened
// data, the status byte, and the sense that the next command fetches.
TEST_P(FailingRead, DeliversItsPartialDataBeforeTheCheckCondition)
{
    ServedDevice served("scanner0", sim::J82Profile(), TableWithTestCommands());
    auto client = served.Connect();
    sim::CheckConditionFault fault;
    fault.sense.senseKey = sim::kSenseMediumError;
    fault.sense.incorrectLength = true;
    fault.sense.asc = 0x80;
    fault.sense.ascq = 0x04;
    // The sense's information field carries the count of bytes that were not delivered.
    fault.sense.information = 100 - GetParam().partial;
    fault.partialBytes = GetParam().partial;
    fault.opcode = kTestRead;
    served.device.InjectCheckCondition(fault);

    const Transaction read = SecondGeneration(*client, TestBlock(kTestRead, 100), 100);
    ASSERT_TRUE(read.data);
    EXPECT_EQ(read.data->error, 0u);
    // The bytes that arrive are the front of the normal pattern. With a partial count of 0 the
    // data phase must still complete without error, only empty.
    EXPECT_EQ(read.data->data, TestReadPattern(GetParam().partial));
    EXPECT_EQ(read.StatusByte(), 2);

    const Transaction sense = SecondGeneration(*client, RequestSenseNew(), 44);
    ASSERT_TRUE(sense.data);
    // Sense key 3 (medium error) combined with 0x20, the incorrect-length bit.
    EXPECT_EQ(sense.data->data[5], 0x23);
    EXPECT_EQ(sense.data->data[7], 0x80);
    EXPECT_EQ(sense.data->data[8], 0x04);
    // The last byte of the four-byte big-endian information field at 9 to 12. Looking at this one
    // is enough, as the value is at most 100.
    EXPECT_EQ(sense.data->data[12], 100 - GetParam().partial);
}

INSTANTIATE_TEST_SUITE_P(Lengths, FailingRead,
                         testing::Values(PartialCase{"SomeBytesLeft", 30}, PartialCase{"NoByteLeft", 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(StaleData, SurvivesPipeResetsAndIsReadTransferByTransferBeforeTheNextCommand)
{
    ServedDevice served;
    auto client = served.Connect();
    // Two separate transfers, so the reads below can show that the boundary between them is kept.
    served.device.QueueStaleData({1, 2, 3});
    served.device.QueueStaleData({4, 5, 6, 7, 8, 9});
    // Both pipes are reset before anything is read, so the data found afterwards has outlived the
    // resets.
    EXPECT_EQ(client->ResetPipe(sim::kWritePipe, kQuickMs).error, 0u);
    EXPECT_EQ(client->ResetPipe(sim::kReadPipe, kQuickMs).error, 0u);

    // A read never reaches into the next transfer.
    EXPECT_EQ(client->BulkIn(1024, kQuickMs).data, (std::vector<std::uint8_t>{1, 2, 3}));
    // Takes four of the six bytes; the other two stay queued for the next read.
    EXPECT_EQ(client->BulkIn(4, kQuickMs).data, (std::vector<std::uint8_t>{4, 5, 6, 7}));
    EXPECT_EQ(client->BulkIn(1024, kQuickMs).data, (std::vector<std::uint8_t>{8, 9}));
    // Drained: the next read finds nothing.
    EXPECT_EQ(client->BulkIn(1024, kStallMs).error, 258u);

    // Not drained, stale bytes land in the next command's data phase.
    served.device.QueueStaleData({0xEE, 0xEE});
    const Transaction inquiry = SecondGeneration(*client, InquiryNew(5), 5);
    ASSERT_TRUE(inquiry.data);
    // The inquiry asked for five bytes, but the two stale ones come first and end the read, since
    // a read stops at the end of a transfer.
    EXPECT_EQ(inquiry.data->data, (std::vector<std::uint8_t>{0xEE, 0xEE}));

    const auto log = LogOf("scanner0");
    // Guards the fixed indexes below. The entries are in call order: two resets, then the stale
    // reads.
    ASSERT_GE(log.size(), 5u);
    EXPECT_EQ(log[0].phase, LogPhase::PipeReset);
    EXPECT_EQ(log[0].pipe, sim::kWritePipe);
    EXPECT_EQ(log[1].phase, LogPhase::PipeReset);
    EXPECT_EQ(log[1].pipe, sim::kReadPipe);
    EXPECT_EQ(log[2].phase, LogPhase::StaleIn);
    EXPECT_EQ(log[2].bytes, (std::vector<std::uint8_t>{1, 2, 3}));
}

TEST(EndlessData, BulkInNeverRunsDryAndTheLogKeepsOneEntry)
{
    ServedDevice served;
    auto client = served.Connect();
    served.device.SetEndlessData(true);
    constexpr int kReads = 2000;
    for (int i = 0; i < kReads; ++i) {
        const sim::PipeResult r = client->BulkIn(1024, kQuickMs);
        ASSERT_EQ(r.error, 0u);
        ASSERT_EQ(r.transferred, 1024u);
        // The last byte of the block, to show that the filler reaches its end.
        ASSERT_EQ(r.data[1023], sim::SimulatedDevice::kEndlessFiller);
    }
    const auto log = LogOf("scanner0");
    // The 2000 reads share one entry: repeat counts them and length adds them up, 1024 * 2000 =
    // 2048000 bytes. Without this the log would grow with each read.
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].phase, LogPhase::EndlessIn);
    EXPECT_EQ(log[0].repeat, static_cast<std::uint32_t>(kReads));
    EXPECT_EQ(log[0].length, 1024u * kReads);

    // Real transfers still come first; the filler follows them.
    const Transaction inquiry = SecondGeneration(*client, InquiryNew(5), 5);
    ASSERT_TRUE(inquiry.data);
    EXPECT_EQ(inquiry.data->data.size(), 5u);
    EXPECT_EQ(inquiry.StatusByte(), 0);
    // This also ends the endless data, so the read after it finds nothing and times out.
    served.device.ClearFaults();
    EXPECT_EQ(client->BulkIn(1024, kStallMs).error, 258u);
}

}  // namespace
}  // namespace simtest
