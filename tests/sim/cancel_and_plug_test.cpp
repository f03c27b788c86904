// Cancelling requests, pipe cancel and reset, unplug and replug, and what
// closing a client or stopping the server does to pending requests.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "sim/engine/sense_data.h"
#include "tests/common/sim/sim_fixture.h"

namespace simtest {
namespace {

using sim::LogPhase;

// Polls the device every 2 ms, since a request can leave the pending count on another thread than
// the test's. Returns false when requests are still pending after 5 s, so that a hang shows up as
// a failed assertion instead of a test that never ends.
bool WaitForNoPendingRequests(const sim::SimulatedDevice& device)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // The count is read before the clock, so a count that is already zero returns true without a
    // sleep.
    while (device.PendingRequestCount() != 0) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// Ways a request stays pending, and what would have completed it.
struct PendingCase {
    const char* name;
    // Takes the device as well as the client, because a case may have to inject a fault before it
    // sends its request.
    std::function<DeviceEndpointClient::Started(ServedDevice&, DeviceEndpointClient&)> start;
    std::function<void(ServedDevice&)> wouldComplete;
    std::function<sim::PipeResult(DeviceEndpointClient&)> next;  // a new request that gets it instead
    std::uint32_t channel;
    // GoogleTest finds this by argument-dependent lookup and prints the case's name on a failure
    // instead of the raw bytes of the struct.
    friend void PrintTo(const PendingCase& c, std::ostream* os) { *os << c.name; }
};

class CancelledRequest : public testing::TestWithParam<PendingCase> {};

// Runs one way of staying pending from start to end: start, prove it is pending, cancel, collect,
// then offer the completion to a fresh request and look the cancel up in the device's log.
TEST_P(CancelledRequest, AnswersCancelledAndNeverDeliversAfterwards)
{
    const PendingCase& c = GetParam();
    ServedDevice served;
    auto client = served.Connect();
    const DeviceEndpointClient::Started started = c.start(served, *client);
    ASSERT_EQ(started.error, 0u);
    // Without this wait the cancel could reach the device before the request does, and the test
    // would no longer cover a pending request.
    ASSERT_TRUE(served.device.WaitForPendingRequests(1, kQuickMs));
    // An empty result means the time ran out. The id stays usable, and the same request is
    // collected further down.
    EXPECT_FALSE(client->Wait(started.id, kStallMs));

    client->Cancel(started.id);
    // A zero timeout allows no waiting, so the result must already be there when Cancel returns.
    const auto result = client->Wait(started.id, 0);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->error, 995u);
    EXPECT_EQ(result->transferred, 0u);
    EXPECT_TRUE(result->data.empty());
    EXPECT_EQ(served.device.PendingRequestCount(), 0u);

    // What would have completed it goes to the next request instead.
    c.wouldComplete(served);
    // If the cancelled request were still queued in the device, it would swallow the bytes or the
    // event, and this new request would time out without data.
    const sim::PipeResult next = c.next(*client);
    EXPECT_EQ(next.error, 0u);
    EXPECT_FALSE(next.data.empty());

    const auto log = LogOf("scanner0");
    const auto cancelled = std::find_if(log.begin(), log.end(),
                                        [](const sim::LogEntry& e) { return e.phase == LogPhase::RequestCancelled; });
    // Guards the dereferences below when the log holds no cancelled entry.
    ASSERT_NE(cancelled, log.end());
    EXPECT_EQ(cancelled->pipe, c.channel);
    EXPECT_EQ(cancelled->error, 995u);
}

INSTANTIATE_TEST_SUITE_P(
    Pending, CancelledRequest,
    testing::Values(
        PendingCase{"ReadOfAnEmptyPipe",
                    [](ServedDevice&, DeviceEndpointClient& client) { return client.StartBulkIn(64); },
                    [](ServedDevice& s) {
                        // Three bytes are fewer than the 64 asked for; a read is answered with
                        // what is there and does not wait to be filled.
                        s.device.QueueStaleData({1, 2, 3});
                    },
                    [](DeviceEndpointClient& client) { return client.BulkIn(64, kQuickMs); }, sim::kReadPipe},
        PendingCase{"CommandHeldByAFault",
                    [](ServedDevice& s, DeviceEndpointClient& client) {
                        sim::PhaseFault fault;
                        fault.phase = sim::Phase::Command;
                        fault.kind = sim::FaultKind::NeverComplete;
                        // The fault has to be in place before the command is sent. It holds this
                        // one command only, so the inquiry that follows the cancel runs normally
                        // and nothing further is needed to release it.
                        s.device.InjectFault(fault);
                        const Block12 block = InquiryNew(5);
                        return client.StartVendorRequest(EngineCommandSetup(), block);
                    },
                    [](ServedDevice&) {},
                    [](DeviceEndpointClient& client) {
                        const Transaction t = SecondGeneration(client, InquiryNew(5), 5);
                        // A transaction that ends before its data phase has no data result. The
                        // substitute makes the caller's error check fail instead of reading an
                        // empty optional.
                        return t.data.value_or(sim::PipeResult{1});
                    },
                    sim::kControlChannel},
        PendingCase{"EventWait", [](ServedDevice&, DeviceEndpointClient& client) { return client.StartEventWait(); },
                    [](ServedDevice& s) {
                        s.device.RaiseEvent(sim::DeviceEvent{0x81, 2});
                    },
                    [](DeviceEndpointClient& client) { return client.EventWait(kQuickMs); }, sim::kEventChannel}),
    [](const auto& info) { return std::string(info.param.name); });

// The same cancel for a request with a callback instead of a collected result. The counters are
// atomic so that the test can read them whichever thread runs the callback.
TEST(CancelledRequest, CallbackRunsOnceWithCancelledBeforeCancelReturns)
{
    ServedDevice served;
    auto client = served.Connect();
    std::atomic<int> calls{0};
    std::atomic<DWORD> error{0};
    const auto started = client->StartBulkIn(64, [&](sim::RequestId, sim::PipeResult&& r) {
        error = r.error;
        ++calls;
    });
    ASSERT_TRUE(served.device.WaitForPendingRequests(1, kQuickMs));
    client->Cancel(started.id);
    // Read with no wait in between, so the callback must have finished before Cancel returned.
    EXPECT_EQ(calls.load(), 1);
    EXPECT_EQ(error.load(), 995u);
    served.device.QueueStaleData({9});
    // The late byte 9 goes to the new read, and the count checked next is still 1: the old
    // callback is not run a second time.
    EXPECT_EQ(client->BulkIn(64, kQuickMs).data, std::vector<std::uint8_t>{9});
    EXPECT_EQ(calls.load(), 1);
}

// The other outcome of the race between completion and cancel: the data comes first, and the
// cancel must neither replace nor discard the result.
TEST(CancelledRequest, ThatCompletedFirstKeepsItsResult)
{
    ServedDevice served;
    auto client = served.Connect();
    const auto started = client->StartBulkIn(64);
    ASSERT_TRUE(served.device.WaitForPendingRequests(1, kQuickMs));
    served.device.QueueStaleData({5, 6});
    // Makes sure the device has finished the read before the cancel is sent. Otherwise the cancel
    // could win and the result would be 995 instead of the bytes 5 and 6.
    ASSERT_TRUE(WaitForNoPendingRequests(served.device));
    client->Cancel(started.id);
    const auto result = client->Wait(started.id, 0);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->error, 0u);
    EXPECT_EQ(result->data, (std::vector<std::uint8_t>{5, 6}));
}

// Three handles share the device: two have reads pending, and the third, which has none of its
// own, cancels the pipe. This shows that a pipe cancel works on the pipe and not on the caller's
// handle.
TEST(PipeControl, CancelCompletesThePipesPendingReadsOfEveryHandleInOrder)
{
    ServedDevice served;
    auto first = served.Connect();
    auto second = served.Connect();
    auto control = served.Connect();
    const auto a = first->StartBulkIn(16);
    const auto b = second->StartBulkIn(16);
    const auto events = second->StartEventWait();
    ASSERT_TRUE(served.device.WaitForPendingRequests(3, kQuickMs));

    // The transport's order after a failed read: cancel and reset the read
    // pipe, then the write pipe.
    EXPECT_EQ(control->CancelPipe(sim::kReadPipe, kQuickMs).error, 0u);
    EXPECT_EQ(control->ResetPipe(sim::kReadPipe, kQuickMs).error, 0u);
    EXPECT_EQ(control->CancelPipe(sim::kWritePipe, kQuickMs).error, 0u);
    EXPECT_EQ(control->ResetPipe(sim::kWritePipe, kQuickMs).error, 0u);
    EXPECT_EQ(first->Wait(a.id, kQuickMs)->error, 995u);
    EXPECT_EQ(second->Wait(b.id, kQuickMs)->error, 995u);
    // The event wait is no bulk-pipe request.
    EXPECT_FALSE(second->Wait(events.id, 0));

    // The whole log is compared, so an extra entry fails as well as a missing one. Both reads are
    // logged as cancelled between the cancel and the reset of pipe 1; pipe 2 had nothing pending,
    // so its reset follows its cancel directly.
    std::vector<std::pair<LogPhase, std::uint32_t>> order;
    for (const sim::LogEntry& e : LogOf("scanner0")) order.emplace_back(e.phase, e.pipe);
    const std::vector<std::pair<LogPhase, std::uint32_t>> expected{
        {LogPhase::PipeCancel, 1}, {LogPhase::RequestCancelled, 1}, {LogPhase::RequestCancelled, 1},
        {LogPhase::PipeReset, 1},  {LogPhase::PipeCancel, 2},       {LogPhase::PipeReset, 2}};
    EXPECT_EQ(order, expected);

    // The numbers on either side of the valid pipes 1 and 2 are refused with 87. These calls come
    // after the log comparison so that they cannot affect it.
    EXPECT_EQ(control->ResetPipe(0, kQuickMs).error, 87u);
    EXPECT_EQ(control->CancelPipe(3, kQuickMs).error, 87u);
}

TEST(Plugging, UnplugFailsEveryRequestOfOldHandlesAndReplugTakesNewOnes)
{
    ServedDevice served;
    auto before = served.Connect();
    sim::PhaseFault hold;
    hold.phase = sim::Phase::Command;
    hold.kind = sim::FaultKind::NeverComplete;
    // Holds the inquiry below in its command phase, so that a vendor request and an event wait are
    // both pending at the unplug.
    served.device.InjectFault(hold);
    const Block12 inquiry = InquiryNew(5);
    const auto read = before->StartVendorRequest(EngineCommandSetup(), inquiry);
    const auto events = before->StartEventWait();
    ASSERT_TRUE(served.device.WaitForPendingRequests(2, kQuickMs));
    // Neither pending request is a bulk read, so these bytes stay queued. Together with the sense
    // set next, they are the leftovers that must be gone after the replug.
    served.device.QueueStaleData({1, 2});
    sim::SenseData sense;
    sense.senseKey = sim::kSenseHardwareError;
    served.device.SetPendingSense(sense);

    served.device.Unplug();
    EXPECT_EQ(before->Wait(read.id, kQuickMs)->error, 1167u);
    EXPECT_EQ(before->Wait(events.id, kQuickMs)->error, 1167u);
    // Requests started after the unplug fail with the same error as those that were pending.
    EXPECT_EQ(before->BulkIn(64, kQuickMs).error, 1167u);
    EXPECT_EQ(SecondGeneration(*before, InquiryNew(5), 5).command.error, 1167u);
    std::unique_ptr<DeviceEndpointClient> refused;
    EXPECT_EQ(DeviceEndpointClient::Connect(served.server.Endpoint(), refused), 1167u);
    EXPECT_FALSE(refused);

    served.device.Replug();
    // A replug does not revive a handle opened before the unplug; the client has to connect again.
    EXPECT_EQ(before->ResetPipe(sim::kReadPipe, kQuickMs).error, 1167u);
    auto after = served.Connect();
    ASSERT_TRUE(after);
    // The replugged engine starts afresh: no stale bytes, no pending sense.
    EXPECT_EQ(after->BulkIn(64, kStallMs).error, 258u);
    const Transaction sensed = SecondGeneration(*after, RequestSenseNew(), 44);
    ASSERT_TRUE(sensed.data);
    EXPECT_EQ(sensed.data->data[5], sim::kSenseNoSense);
    EXPECT_EQ(sensed.StatusByte(), 0);

    const auto log = LogOf("scanner0");
    ASSERT_GE(log.size(), 3u);
    // Entry 1 is the unplug and entry 2 the replug, so the requests that failed in between left no
    // entries of their own.
    EXPECT_EQ(log[1].phase, LogPhase::Unplug);
    EXPECT_EQ(log[2].phase, LogPhase::Replug);
}

TEST(ClientLifetime, CloseCompletesPendingRequestsWithAbortedOnce)
{
    ServedDevice served;
    auto client = served.Connect();
    std::atomic<int> calls{0};
    std::atomic<DWORD> error{0};
    // One request reports through a callback and the other is collected with Wait, so that closing
    // is checked for both ways of delivery. The returned id is not needed here.
    client->StartBulkIn(64, [&](sim::RequestId, sim::PipeResult&& r) {
        error = r.error;
        ++calls;
    });
    const auto waited = client->StartEventWait();
    ASSERT_TRUE(served.device.WaitForPendingRequests(2, kQuickMs));
    client->Close();
    EXPECT_EQ(calls.load(), 1);
    EXPECT_EQ(error.load(), 995u);
    // The result of a request without a callback can still be collected after Close.
    EXPECT_EQ(client->Wait(waited.id, 0)->error, 995u);
    EXPECT_EQ(client->StartBulkIn(1).error, 6u);
    EXPECT_FALSE(client->Connected());
    // The server forgets the handle's requests.
    EXPECT_TRUE(WaitForNoPendingRequests(served.device));
}

TEST(ClientLifetime, StoppedServerFailsPendingRequestsWithNotConnected)
{
    auto served = std::make_unique<ServedDevice>();
    auto client = served->Connect();
    const auto read = client->StartBulkIn(64);
    ASSERT_TRUE(served->device.WaitForPendingRequests(1, kQuickMs));
    // Copied before the stop, for the attempt to connect again at the end.
    const std::string endpoint = served->server.Endpoint();

    const auto start = std::chrono::steady_clock::now();
    served->server.Stop();
    // Nothing would ever complete the pending read, so a Stop that waited for it would hang; the
    // bound catches that.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
    EXPECT_EQ(client->Wait(read.id, kQuickMs)->error, 1167u);
    EXPECT_FALSE(client->Connected());
    EXPECT_EQ(client->BulkIn(1, kQuickMs).error, 1167u);

    std::unique_ptr<DeviceEndpointClient> again;
    // A stopped server gives 2 on connecting, unlike a running server with an unplugged device,
    // which gives 1167.
    EXPECT_EQ(DeviceEndpointClient::Connect(endpoint, again), 2u);
}

}  // namespace
}  // namespace simtest
