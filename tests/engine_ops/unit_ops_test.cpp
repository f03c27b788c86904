// Unit control against the simulated engine: the wait for a ready unit, the
// reservation of units and their release, the two resets.
#include <functional>
#include <string>

#include "sim/engine/sense_data.h"
#include "tests/common/scoped_time_scale.h"
#include "tests/engine_ops/engine_ops_fixture.h"

namespace enginetest {
namespace {

// Covers the commands that act on a whole unit: waiting until it is ready, reserving and releasing
// units one and two, and resetting the unit or the firmware. Faults, pending senses or
// reservations are set up in the simulated engine first, then the command layer is called, and the
// result is read from its return value, its log lines, the blocks sent and the engine's state. The
// sense data built here supplies the conditions for the wait cases and for the failing release.
sim::SenseData SenseOf(std::uint8_t key, std::uint8_t asc, std::uint8_t ascq)
{
    sim::SenseData sense;
    sense.senseKey = key;
    sense.asc = asc;
    sense.ascq = ascq;
    return sense;
}

// One wait: what is arranged in the engine, the code the wait must return and how many tries it
// may take to get there.
struct WaitCase {
    const char* name;
    bool newCommandSet;
    std::function<void(sim::SimulatedDevice&)> arrange;
    DWORD result;
    size_t tries;
    friend void PrintTo(const WaitCase& c, std::ostream* os) { *os << c.name; }
};

class WaitForUnitReady : public EngineOpsTest, public testing::WithParamInterface<WaitCase> {};

TEST_P(WaitForUnitReady, TriesUpToTenTimesAndRestoresTheTimeout)
{
    const WaitCase& c = GetParam();
    j82test::ScopedTimeScale fast(0.1);  // the 3000 ms try lasts 300 ms
    Bind(c.newCommandSet);
    // Runs after the bind, just before the wait, so that the arranged fault or condition is met by
    // the wait's own tries.
    c.arrange(device.Engine());

    EXPECT_EQ(engine.WaitForUnitReady(), c.result);

    // Tries are counted by log line, because the blocks the engine received can include its
    // automatic REQUEST SENSE.
    EXPECT_EQ(Lines(c.newCommandSet ? u"TestUnitReadyNew Entered" : u"TestUnitReady Entered"), c.tries);
    // A second-generation try is REQUEST SENSE with byte 11 = 1 (asked for
    // by a test-unit-ready), the engine's own after a CHECK CONDITION aside.
    if (c.newCommandSet) {
        for (const Bytes& b : Commands(0xE3)) EXPECT_EQ(b[11], 1);
    }
    // The wait shortens the timeout for its tries and has to put the default back on every way
    // out, failures and timeouts included.
    EXPECT_EQ(engine.m_dwTimeout, CEngineInterface::kDefaultTimeout);
    EXPECT_GE(Lines(u"Timeout set to 3000 ms"), 1u);
}

// Used in two ways below: as a pending sense it is reported once, so the second try succeeds; as a
// unit condition it lasts, so all ten tries fail and the wait returns 3.
const sim::SenseData kNotReady = SenseOf(2, 0x04, 0x01);
const sim::SenseData kUnitAttention = SenseOf(6, 0, 0);

INSTANTIATE_TEST_SUITE_P(
    Cases, WaitForUnitReady,
    testing::Values(
        WaitCase{"ClassicReady", false, [](sim::SimulatedDevice&) {}, 0, 1},
        WaitCase{"SecondReady", true, [](sim::SimulatedDevice&) {}, 0, 1},
        WaitCase{"SecondReadyOnTheSecondTry", true, [](sim::SimulatedDevice& d) { d.SetPendingSense(kNotReady); }, 0,
                 2},
        WaitCase{"ClassicTimeoutEndsAtOnce", false,
                 [](sim::SimulatedDevice& d) {
                     // The status of the classic ready test, opcode 0x00, never arrives. A timeout
                     // is not tried again: one try, then 0x8001.
                     d.InjectFault(sim::PhaseFault{.phase = sim::Phase::Status,
                                                   .kind = sim::FaultKind::NeverComplete,
                                                   .opcode = std::uint8_t{0x00}});
                 },
                 0x8001, 1},
        WaitCase{"ClassicNotReady", false, [](sim::SimulatedDevice& d) { d.SetUnitCondition(kNotReady); }, 3, 10},
        WaitCase{"SecondNotReady", true, [](sim::SimulatedDevice& d) { d.SetUnitCondition(kNotReady); }, 3, 10},
        // The sense command itself fails: "not connected", all ten tries.
        WaitCase{"SecondSenseCommandFails", true,
                 [](sim::SimulatedDevice& d) {
                     // Ten faults for ten tries; with fewer, a later try would get through and the
                     // result would change.
                     d.InjectFault(sim::PhaseFault{.phase = sim::Phase::Command,
                                                   .kind = sim::FaultKind::Error,
                                                   .error = 31,
                                                   .opcode = std::uint8_t{0xE3},
                                                   .times = 10});
                 },
                 0x8000, 10},
        // A lasting unit attention maps to no code of its own; a unit that
        // never became ready still answers "not ready", never 0.
        WaitCase{"SecondLastingUnitAttentionIsNotReady", true,
                 [](sim::SimulatedDevice& d) { d.SetUnitCondition(kUnitAttention); }, 3, 10}),
    [](const testing::TestParamInfo<WaitCase>& info) { return std::string(info.param.name); });

// The unit passed to the release and the blocks that must follow, in order.
struct ReleaseCase {
    const char* name;
    bool newCommandSet;
    BYTE unit;
    std::vector<Bytes> blocks;
};

class ReleaseScanUnits : public EngineOpsTest, public testing::WithParamInterface<ReleaseCase> {};

TEST_P(ReleaseScanUnits, ReleasesTheUnitAndOnTheSecondGenerationUnitTwoAfterUnitOne)
{
    const ReleaseCase& c = GetParam();
    Bind(c.newCommandSet);
    // Both units start reserved, so each release in a case has a reservation to end.
    device.Engine().ChangeState([](sim::EngineState& s) { s.unit.reserved = {1, 2}; });

    EXPECT_TRUE(engine.ReleaseScanUnits(c.unit));

    EXPECT_EQ(Commands(), c.blocks);
    // Logged once for the unit the caller named, even where a second block releases unit two.
    EXPECT_EQ(Lines(u"Control: 0x" + std::u16string(c.unit == 1 ? u"01" : u"02")), 1u);
}

// A second-generation unit command: 12 bytes with the unit in the last one.
Bytes Unit12(std::uint8_t opcode, std::uint8_t unit)
{
    Bytes b(12, 0);
    b[0] = opcode;
    b[11] = unit;
    return b;
}

// The classic counterpart, with the unit at byte 5.
Bytes Unit6(std::uint8_t opcode, std::uint8_t unit)
{
    Bytes b(10, 0);  // a 6-byte block travels as 10 bytes
    b[0] = opcode;
    b[5] = unit;
    return b;
}

// On the second generation releasing unit one also releases unit two, in that order; releasing
// unit two, or the classic release, sends a single block.
INSTANTIATE_TEST_SUITE_P(Cases, ReleaseScanUnits,
                         testing::Values(ReleaseCase{"SecondUnitOne", true, 1, {Unit12(0xE7, 1), Unit12(0xE7, 2)}},
                                         ReleaseCase{"SecondUnitTwo", true, 2, {Unit12(0xE7, 2)}},
                                         ReleaseCase{"ClassicUnitOne", false, 1, {Unit6(0x17, 1)}}),
                         [](const testing::TestParamInfo<ReleaseCase>& info) { return std::string(info.param.name); });

using UnitControl = EngineOpsTest;

TEST_F(UnitControl, AFailedFirstReleaseSendsNoSecond)
{
    Bind(true);
    // Matches the release opcode, so the release of unit one is the one that fails.
    device.Engine().InjectCheckCondition(sim::CheckConditionFault{.sense = SenseOf(5, 0x24, 0), .opcode = 0xE7});
    EXPECT_FALSE(engine.ReleaseScanUnits(1));
    // The release of unit two must not follow, and the call as a whole reports failure. Counting
    // by opcode leaves the automatic REQUEST SENSE out.
    EXPECT_EQ(Commands(0xE7).size(), 1u);
    EXPECT_EQ(engine.m_dwLastError, 57u);  // invalid field in the command block
}

TEST_F(UnitControl, ReservationsReachTheEngineInBothGenerations)
{
    // Each pass ends with no unit reserved, so the next generation starts from an empty set.
    for (const bool newCommandSet : {true, false}) {
        SCOPED_TRACE(newCommandSet ? "second generation" : "classic");
        ClearSimLog();
        Bind(newCommandSet);
        if (newCommandSet) {
            EXPECT_TRUE(engine.ReserveUnitNew(1));
            EXPECT_TRUE(engine.ReserveUnitNew(2));
        } else {
            EXPECT_TRUE(engine.ReserveUnit(1));
            EXPECT_TRUE(engine.ReserveUnit(2));
        }
        EXPECT_EQ(device.Engine().State().unit.reserved, (std::set<std::uint8_t>{1, 2}));
        EXPECT_EQ(Commands().front(), newCommandSet ? Unit12(0xE6, 1) : Unit6(0x16, 1));
        EXPECT_TRUE(newCommandSet ? engine.ReleaseUnitNew(2) : engine.ReleaseUnit(2));
        EXPECT_EQ(device.Engine().State().unit.reserved, (std::set<std::uint8_t>{1}));
        // Unit two is already free here. The second generation sends its release all the same, and
        // that must not turn the result into a failure.
        EXPECT_TRUE(engine.ReleaseScanUnits(1));
        EXPECT_TRUE(device.Engine().State().unit.reserved.empty());
    }
}

TEST_F(UnitControl, TheClassicResetUnitAndTheFirmwareReset)
{
    Bind(false);
    // Gives the reset something to clear; the check on the pending sense below relies on it.
    device.Engine().SetPendingSense(SenseOf(2, 0x04, 0x01));
    EXPECT_TRUE(engine.ResetUnit());
    // The classic reset travels under opcode 0x00, as the classic ready test does, here with 1 at
    // byte 5.
    EXPECT_EQ(Commands(), (std::vector<Bytes>{Unit6(0x00, 1)}));
    EXPECT_EQ(device.Engine().State().unit.resets, 1u);
    EXPECT_FALSE(device.Engine().Sense().pending);
    EXPECT_EQ(Lines(u"Reset Unit"), 1u);

    ClearSimLog();
    Bind(true);
    // A reservation for the firmware reset to drop; without it the empty set checked below would
    // prove nothing.
    EXPECT_TRUE(engine.ReserveUnitNew(1));
    EXPECT_TRUE(engine.ResetFWNew());
    // The last block is checked, since the reservation was sent before it.
    EXPECT_EQ(Commands().back(), Bytes({0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(device.Engine().State().unit.firmwareResets, 1u);
    EXPECT_TRUE(device.Engine().State().unit.reserved.empty());
    // Sent with direction write but no data: the transport runs it without a data phase.
    EXPECT_EQ(Lines(u"Detected no data condition and incorrect direction flag, correcting"), 1u);
    EXPECT_TRUE(DataOut().empty());
}

}  // namespace
}  // namespace enginetest
