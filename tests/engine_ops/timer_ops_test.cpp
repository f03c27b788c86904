// The power timers against the simulated engine: the payload of each, and
// the engine keeping the minutes in its NVRAM block.
#include <functional>
#include <string>

#include "sim/commands/nvram_image.h"
#include "tests/engine_ops/engine_ops_fixture.h"

namespace enginetest {
namespace {

// Sends 300 minutes through each power timer command and checks the block, the payload and the two
// bytes the engine keeps in its NVRAM block. A case carries the member function to call and
// everything expected of it, so a new timer needs only a new entry in the list. The profile
// switches the ERP timer on for these cases; the last test uses the plain J82 to see that timer
// refused.
struct TimerCase {
    const char* name;
    bool newCommandSet;
    std::function<bool(CEngineInterface&, WORD)> send;
    Bytes block;
    Bytes payload;   // for 300 minutes
    std::size_t at;  // where the engine keeps it in the block
    friend void PrintTo(const TimerCase& c, std::ostream* os) { *os << c.name; }
};

sim::ModelProfile WithEveryTimer()
{
    sim::ModelProfile p = sim::J82Profile();
    // The SecondERP case needs this, as the J82 profile alone makes the engine refuse that send.
    p.erpTimer = true;
    return p;
}

class PowerTimer : public EngineOpsTest, public testing::WithParamInterface<TimerCase> {
protected:
    PowerTimer() : EngineOpsTest("scanner0", WithEveryTimer()) {}
};

TEST_P(PowerTimer, SendsTheMinutesBigEndianAndTheEngineKeepsThem)
{
    const TimerCase& c = GetParam();
    Bind(c.newCommandSet);
    // The stored member function is called on the engine object. 300 is 0x012C: it needs both
    // bytes, so a swapped or truncated value would show.
    ASSERT_TRUE(c.send(engine, 300));
    EXPECT_EQ(Commands(), (std::vector<Bytes>{c.block}));
    EXPECT_EQ(DataOut(), (std::vector<Bytes>{c.payload}));
    const auto stored = device.Engine().State().nvram.written;
    // Holds a block only once something has been written, so it must be checked before it is
    // dereferenced below.
    ASSERT_TRUE(stored);
    EXPECT_EQ((*stored)[c.at], 0x01);
    // The low byte follows the high one: 0x01 * 256 + 0x2C (44) = 300.
    EXPECT_EQ((*stored)[c.at + 1], 0x2C);
}

// The classic payload is the two bytes alone; the second generation puts the total length 6 in
// four bytes before them. Both generations keep sleep at 70 and power-off at 122, so either one
// overwrites what the other set.
INSTANTIATE_TEST_SUITE_P(Timers, PowerTimer,
                         testing::Values(TimerCase{"ClassicSleep",
                                                   false,
                                                   &CEngineInterface::SendPowerSavingTime,
                                                   ClassicBlock(0x2A, 0xA2, 0, 2),
                                                   {0x01, 0x2C},
                                                   70},
                                         TimerCase{"ClassicPowerOff",
                                                   false,
                                                   &CEngineInterface::SendPowerOffTime,
                                                   ClassicBlock(0x2A, 0xA9, 0, 2),
                                                   {0x01, 0x2C},
                                                   122},
                                         TimerCase{"SecondSleep",
                                                   true,
                                                   &CEngineInterface::SendPowerSavingTimeNew,
                                                   NewBlock(0xAA, 0x105, 6),
                                                   {0, 0, 0, 6, 0x01, 0x2C},
                                                   70},
                                         TimerCase{"SecondPowerOff",
                                                   true,
                                                   &CEngineInterface::SendPowerOffTimeNew,
                                                   NewBlock(0xAA, 0x106, 6),
                                                   {0, 0, 0, 6, 0x01, 0x2C},
                                                   122},
                                         TimerCase{"SecondERP",
                                                   true,
                                                   &CEngineInterface::SendERPTimeNew,
                                                   NewBlock(0xAA, 0x10F, 6),
                                                   {0, 0, 0, 6, 0x01, 0x2C},
                                                   148}),
                         [](const testing::TestParamInfo<TimerCase>& info) { return std::string(info.param.name); });

using TimerRefusal = EngineOpsTest;

// The J82 has no ERP timer: the engine refuses the send and the block keeps its value.
TEST_F(TimerRefusal, AnEngineWithoutTheTimerRefusesItsSend)
{
    Bind(true);
    EXPECT_FALSE(engine.SendERPTimeNew(30));
    EXPECT_EQ(engine.m_dwLastError, 57u);  // invalid field in the command block
    // No block was stored at all, which shows that the refused send changed nothing.
    EXPECT_FALSE(device.Engine().State().nvram.written);
}

}  // namespace
}  // namespace enginetest
