// The command log's one timeline across devices: two threads, each sending
// commands to its own simulated device under one process-wide lock as the
// transport does, never interleave their phases.
#include <gtest/gtest.h>

#include <mutex>
#include <set>
#include <thread>

#include "tests/common/sim/sim_fixture.h"

namespace simtest {
namespace {

using sim::LogPhase;

// Whether every transaction (command, data-in, status) of the timeline runs
// to its status before an entry of another transaction appears.
bool TransactionsAreWhole(const std::vector<sim::LogEntry>& log, std::string& where)
{
    const sim::LogEntry* open = nullptr;
    for (const sim::LogEntry& e : log) {
        if (e.phase == LogPhase::Command) {
            if (open != nullptr) {
                where = "command on " + e.device + " inside a transaction of " + open->device;
                return false;
            }
            open = &e;
            continue;
        }
        if (open == nullptr || e.device != open->device || e.connection != open->connection) {
            where = std::string(sim::LogPhaseName(e.phase)) + " of " + e.device + " outside its transaction";
            return false;
        }
        if (e.phase == LogPhase::Status) open = nullptr;
    }
    return open == nullptr;
}

TEST(Timeline, TwoThreadsOnTwoDevicesNeverInterleave)
{
    ServedDevice a("scanner-a");
    ServedDevice b("scanner-b");
    sim::CommandLog::Instance().Clear();
    std::mutex engineCommand;  // the transport's process-wide command lock
    constexpr int kRounds = 40;

    auto run = [&](ServedDevice& served) {
        auto client = served.Connect();
        for (int i = 0; i < kRounds; ++i) {
            std::lock_guard<std::mutex> lock(engineCommand);
            const Transaction first = SecondGeneration(*client, InquiryNew(5), 5);
            const Transaction second = SecondGeneration(*client, InquiryNew(168), 168);
            EXPECT_EQ(first.StatusByte(), 0);
            EXPECT_EQ(second.StatusByte(), 0);
        }
    };
    std::thread ta(run, std::ref(a));
    std::thread tb(run, std::ref(b));
    ta.join();
    tb.join();

    const auto log = sim::CommandLog::Instance().Entries();
    ASSERT_EQ(log.size(), 2u * kRounds * 2u * 3u);
    for (std::size_t i = 1; i < log.size(); ++i) EXPECT_LT(log[i - 1].sequence, log[i].sequence);
    std::string where;
    EXPECT_TRUE(TransactionsAreWhole(log, where)) << where;
    EXPECT_EQ(LogOf("scanner-a").size(), log.size() / 2);
    EXPECT_EQ(LogOf("scanner-b").size(), log.size() / 2);
}

TEST(Timeline, ShowsPhasesOfTwoHandlesOfOneDeviceThatInterleave)
{
    // Without the lock, a second handle's command may come between a
    // command and its data: the timeline shows it.
    ServedDevice served;
    auto first = served.Connect();
    auto second = served.Connect();
    const Block12 inquiry = InquiryNew(5);
    ASSERT_EQ(first->VendorRequest(EngineCommandSetup(), inquiry, kQuickMs).error, 0u);
    ASSERT_EQ(second->VendorRequest(EngineCommandSetup(), inquiry, kQuickMs).error, 0u);
    EXPECT_EQ(first->BulkIn(5, kQuickMs).transferred, 5u);
    std::string where;
    EXPECT_FALSE(TransactionsAreWhole(LogOf("scanner0"), where));
    EXPECT_EQ(where, "command on scanner0 inside a transaction of scanner0");
}

TEST(Timeline, WithALimitKeepsTheNewestEntriesAndTheirNumbers)
{
    sim::CommandLog& log = sim::CommandLog::Instance();
    log.Clear();
    log.SetLimit(3);
    std::vector<std::uint64_t> sequences;
    for (std::uint32_t pipe = 1; pipe <= 5; ++pipe) {
        sequences.push_back(log.Append(sim::LogEntry{.device = "d", .phase = LogPhase::PipeReset, .pipe = pipe}));
    }
    const auto kept = log.Entries();
    log.SetLimit(0);
    ASSERT_EQ(kept.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(kept[i].pipe, i + 3);
        EXPECT_EQ(kept[i].sequence, sequences[i + 2]);
    }
}

}  // namespace
}  // namespace simtest
