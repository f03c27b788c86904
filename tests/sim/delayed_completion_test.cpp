// The delayed completion: a read the engine has answered but holds until the
// test releases it, cancels that arrive meanwhile, and cancelling a request
// without waiting for it.
#include <gtest/gtest.h>

#include "tests/common/sim/sim_fixture.h"
#include "tests/sim/test_commands.h"

namespace simtest {
namespace {

// Builds a fault that holds the reply of the given phase until ReleaseDelayed. The tests inject it
// once the earlier phases are done, so that the next read is the one held.
sim::PhaseFault Delayed(sim::Phase phase)
{
    sim::PhaseFault fault;
    fault.phase = phase;
    fault.kind = sim::FaultKind::Delayed;
    return fault;
}

TEST(DelayedCompletion, CompletesAtTheReleaseWithItsDataAndAnswersTheCancelAfterIt)
{
    ServedDevice served("scanner0", sim::J82Profile(), TableWithTestCommands());
    auto client = served.Connect();
    // The command is sent by itself, not as a whole transaction, so that the fault can be injected
    // between the command and its data.
    ASSERT_EQ(client->VendorRequest(EngineCommandSetup(), TestBlock(kTestRead, 8), kQuickMs).error, 0u);
    served.device.InjectFault(Delayed(sim::Phase::DataIn));
    const auto read = client->StartBulkIn(8);
    ASSERT_TRUE(served.device.WaitForPendingRequests(1, kQuickMs));
    EXPECT_FALSE(client->Wait(read.id, kStallMs));

    // Neither a pipe cancel nor a request cancel stops it.
    EXPECT_EQ(client->CancelPipe(sim::kReadPipe, kQuickMs).error, 0u);
    // StartCancel does not wait for the request to end. A waiting cancel would block here, since
    // the read ends only at the release below.
    const auto cancel = client->StartCancel(read.id);
    EXPECT_EQ(cancel.error, 0u);
    // Proves that the cancel reached the device before the release; otherwise it might arrive
    // afterwards and the test would show nothing.
    EXPECT_TRUE(served.device.WaitForCancelOfDelayed(kQuickMs));
    EXPECT_FALSE(client->Wait(read.id, kStallMs));

    EXPECT_EQ(served.device.ReleaseDelayed(), 1u);
    // The read ends with its eight bytes and no error, although two cancels came before the
    // release.
    const auto result = client->Wait(read.id, kQuickMs);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->error, 0u);
    EXPECT_EQ(result->data, TestReadPattern(8));
    EXPECT_EQ(served.device.PendingRequestCount(), 0u);
    // The rest of the command (its status) was dropped.
    EXPECT_EQ(client->BulkIn(3, kStallMs).error, 258u);

    const auto log = LogOf("scanner0");
    std::vector<std::pair<sim::LogPhase, DWORD>> dataIn;
    for (const sim::LogEntry& e : log) {
        if (e.phase == sim::LogPhase::DataIn) dataIn.emplace_back(e.phase, e.error);
    }
    // The one read is logged twice: with 997 when the engine holds it and with 0 when it is
    // released.
    EXPECT_EQ(dataIn,
              (std::vector<std::pair<sim::LogPhase, DWORD>>{{sim::LogPhase::DataIn, 997}, {sim::LogPhase::DataIn, 0}}));
    EXPECT_EQ(served.device.ReleaseDelayed(), 0u);
}

TEST(DelayedCompletion, UnpluggingEndsTheDelayedReadAndItsCancel)
{
    ServedDevice served;
    auto client = served.Connect();
    // The command and its five data bytes are completed first, so the three-byte read that follows
    // is the status phase, which the fault holds.
    ASSERT_EQ(client->VendorRequest(EngineCommandSetup(), InquiryNew(5), kQuickMs).error, 0u);
    ASSERT_EQ(client->BulkIn(5, kQuickMs).error, 0u);
    served.device.InjectFault(Delayed(sim::Phase::Status));
    const auto status = client->StartBulkIn(3);
    ASSERT_TRUE(served.device.WaitForPendingRequests(1, kQuickMs));
    ASSERT_EQ(client->StartCancel(status.id).error, 0u);
    ASSERT_TRUE(served.device.WaitForCancelOfDelayed(kQuickMs));
    served.device.Unplug();
    EXPECT_EQ(client->Wait(status.id, kQuickMs)->error, 1167u);
    // The unplug has already ended the held read, so there is nothing left to release.
    EXPECT_EQ(served.device.ReleaseDelayed(), 0u);
}

TEST(StartCancel, ReturnsAtOnceAndTheRequestCompletesCancelled)
{
    ServedDevice served;
    auto client = served.Connect();
    const auto read = client->StartBulkIn(16);
    ASSERT_TRUE(served.device.WaitForPendingRequests(1, kQuickMs));
    EXPECT_EQ(client->StartCancel(read.id).error, 0u);
    // Waits with a real timeout, because StartCancel may return before the request has ended.
    const auto result = client->Wait(read.id, kQuickMs);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->error, 995u);
    EXPECT_EQ(client->StartCancel(read.id).error, 1168u);  // collected
    // An id that was not handed out gets the same answer as one whose result has already been
    // collected.
    EXPECT_EQ(client->StartCancel(12345).error, 1168u);
}

}  // namespace
}  // namespace simtest
