// Requests that receive into a buffer of their own: the data lands there as
// it arrives, bounded by the buffer, and in the buffer of the request it
// belongs to whatever order the completions come in.
#include <gtest/gtest.h>

#include <algorithm>
#include <future>

#include "tests/common/sim/sim_fixture.h"
#include "tests/sim/test_commands.h"

namespace simtest {
namespace {

using Bytes = std::vector<std::uint8_t>;
constexpr std::uint8_t kUntouched = 0xCC;

struct Case {
    const char* name;
    std::uint32_t length;  // what the device sends
    std::size_t buffer;    // what the request may take
};

class OwnBuffer : public testing::TestWithParam<Case> {};

TEST_P(OwnBuffer, TakesTheDataUpToItsSizeAndNothingBeyond)
{
    const Case& c = GetParam();
    ServedDevice served("scanner0", sim::J82Profile(), TableWithTestCommands());
    auto client = served.Connect();
    ASSERT_EQ(client->VendorRequest(EngineCommandSetup(), TestBlock(kTestRead, c.length), kQuickMs).error, 0u);
    // The request's buffer is the front of a larger one, to see nothing is
    // written past it.
    Bytes memory(c.buffer + 64, kUntouched);
    std::promise<sim::PipeResult> done;
    const auto read = client->StartBulkIn(
        c.length, [&](platform::devices::RequestId, sim::PipeResult&& r) { done.set_value(std::move(r)); },
        std::span<std::uint8_t>(memory.data(), c.buffer));
    ASSERT_EQ(read.error, 0u);
    auto future = done.get_future();
    ASSERT_EQ(future.wait_for(std::chrono::milliseconds(kQuickMs)), std::future_status::ready);
    const sim::PipeResult result = future.get();
    EXPECT_EQ(result.error, 0u);
    EXPECT_EQ(result.transferred, c.length);
    EXPECT_TRUE(result.data.empty());
    const std::size_t placed = std::min<std::size_t>(c.length, c.buffer);
    EXPECT_EQ(result.placed, placed);
    Bytes expected = TestReadPattern(c.length);
    expected.resize(placed);
    expected.resize(memory.size(), kUntouched);
    EXPECT_EQ(memory, expected);
}

INSTANTIATE_TEST_SUITE_P(Sizes, OwnBuffer,
                         testing::Values(Case{"OneFrame", 1000, 1000}, Case{"ManyFrames", 300000, 300000},
                                         Case{"ManyFramesIntoLess", 300000, 70000}, Case{"OneFrameIntoLess", 1000, 10}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(OwnBuffers, EachCompletionLandsInItsOwnRequestsBufferWhateverTheOrder)
{
    ServedDevice served("scanner0", sim::J82Profile(), TableWithTestCommands());
    auto client = served.Connect();
    // The event wait is started first and completes last.
    Bytes event(16, kUntouched);
    const auto wait = client->StartEventWait({}, event);
    ASSERT_EQ(wait.error, 0u);
    ASSERT_TRUE(served.device.WaitForPendingRequests(1, kQuickMs));

    ASSERT_EQ(client->VendorRequest(EngineCommandSetup(), TestBlock(kTestRead, 200000), kQuickMs).error, 0u);
    Bytes data(200000, kUntouched);
    const auto read = client->StartBulkIn(200000, {}, data);
    ASSERT_EQ(read.error, 0u);
    const auto readResult = client->Wait(read.id, kQuickMs);
    ASSERT_TRUE(readResult);
    EXPECT_EQ(readResult->placed, 200000u);
    EXPECT_EQ(data, TestReadPattern(200000));
    EXPECT_EQ(event, Bytes(16, kUntouched));

    sim::DeviceEvent press{};
    press[0] = 0x81;
    press[1] = 3;
    served.device.RaiseEvent(press);
    const auto waitResult = client->Wait(wait.id, kQuickMs);
    ASSERT_TRUE(waitResult);
    EXPECT_EQ(waitResult->error, 0u);
    EXPECT_EQ(waitResult->placed, 16u);
    EXPECT_EQ(event, Bytes(press.begin(), press.end()));
    EXPECT_EQ(data, TestReadPattern(200000));
}

TEST(OwnBuffers, ARequestWhoseCancelWasAskedWritesNoMoreIntoItsBuffer)
{
    ServedDevice served("scanner0", sim::J82Profile(), TableWithTestCommands());
    auto client = served.Connect();
    ASSERT_EQ(client->VendorRequest(EngineCommandSetup(), TestBlock(kTestRead, 8), kQuickMs).error, 0u);
    sim::PhaseFault delayed;
    delayed.phase = sim::Phase::DataIn;
    delayed.kind = sim::FaultKind::Delayed;
    served.device.InjectFault(delayed);
    Bytes buffer(8, kUntouched);
    const auto read = client->StartBulkIn(8, {}, buffer);
    ASSERT_TRUE(served.device.WaitForPendingRequests(1, kQuickMs));
    ASSERT_EQ(client->StartCancel(read.id).error, 0u);
    ASSERT_TRUE(served.device.WaitForCancelOfDelayed(kQuickMs));
    // The device finishes it with its data after all: the result is real,
    // the buffer stays as it was.
    EXPECT_EQ(served.device.ReleaseDelayed(), 1u);
    const auto result = client->Wait(read.id, kQuickMs);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->error, 0u);
    EXPECT_EQ(result->transferred, 8u);
    EXPECT_EQ(result->placed, 0u);
    EXPECT_EQ(buffer, Bytes(8, kUntouched));
}

}  // namespace
}  // namespace simtest
