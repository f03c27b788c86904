// Calibration against the simulated engine: the format record of both
// generations, the calibration run poll by poll, and the number of steps.
#include "sim/engine/sense_data.h"
#include "tests/engine_ops/engine_ops_fixture.h"

namespace enginetest {
namespace {

// Changes only the step count and leaves the rest of the J82 profile as it is, including the
// number of polls that report "running".
sim::ModelProfile WithSteps(std::uint16_t steps)
{
    sim::ModelProfile p = sim::J82Profile();
    p.calibration.steps = steps;
    return p;
}

// Runs the engine against a simulated scanner with 0x1234 steps. The four hex digits differ, so
// the step count test can tell their order.
class Calibration : public EngineOpsTest {
protected:
    Calibration() : EngineOpsTest("scanner0", WithSteps(0x1234)) {}
};

const Bytes kStartPayload{0, 0, 0, 8, 0, 0, 0, 0};

TEST_F(Calibration, StartsOnceAndPollsUntilTheProgressByteIsZero)
{
    Bind(true);
    // Two polls report "running" (the J82's profile), the third "finished".
    for (int poll = 1; poll <= 3; ++poll) {
        SCOPED_TRACE(poll);
        ASSERT_TRUE(engine.CalibrationStepNew());
        // The first call sets the flag and the third, which gets the zero progress byte, clears
        // it. Callers can therefore repeat the call until the flag drops.
        EXPECT_EQ(engine.m_bCalibrationStarted, poll < 3);
    }
    // Three calls make four commands because the first call sends the start (0xAA) and then polls
    // at once (0xA8 with 0x6D). Only the start has a data phase.
    EXPECT_EQ(Commands(), (std::vector<Bytes>{NewBlock(0xAA, 0x60, 8), NewBlock(0xA8, 0x6D, 8), NewBlock(0xA8, 0x6D, 8),
                                              NewBlock(0xA8, 0x6D, 8)}));
    EXPECT_EQ(DataOut(), (std::vector<Bytes>{kStartPayload}));
    EXPECT_EQ(device.Engine().State().calibration.starts, 1u);

    // A new run starts again.
    ClearSimLog();
    // The log was emptied just before, otherwise front() would still be the start command of the
    // first run.
    ASSERT_TRUE(engine.CalibrationStepNew());
    EXPECT_TRUE(engine.m_bCalibrationStarted);
    EXPECT_EQ(Commands().front(), NewBlock(0xAA, 0x60, 8));
}

TEST_F(Calibration, AFailedStartLeavesTheFlagClearAndPollsNothing)
{
    Bind(true);
    device.Engine().ChangeState([](sim::EngineState& s) {
        sim::SenseData busy;
        busy.senseKey = 2;  // not ready
        busy.asc = 0x04;
        busy.ascq = 0x01;
        // The failure is used up by one start: the second call below gets through without the
        // state being reset.
        s.calibration.startFailure = busy;
    });
    EXPECT_FALSE(engine.CalibrationStepNew());
    EXPECT_FALSE(engine.m_bCalibrationStarted);
    EXPECT_EQ(engine.m_dwLastError, 3u);
    // No poll may follow a refused start, since there is no run to ask about.
    EXPECT_TRUE(Commands(0xA8).empty());
    // The next call tries the start again.
    ASSERT_TRUE(engine.CalibrationStepNew());
    // The refused start is logged as well, so the retry makes two.
    EXPECT_EQ(Commands(0xAA).size(), 2u);
}

TEST_F(Calibration, AFailedPollFailsAndKeepsTheRunStarted)
{
    Bind(true);
    device.Engine().ChangeState([](sim::EngineState& s) {
        sim::CalibrationPoll failed;
        failed.failure = sim::SenseData{};
        failed.failure->senseKey = 4;  // hardware error
        failed.failure->asc = 0x60;    // lamp failure
        // The first poll entry is a default one that leaves the run going, and the second fails.
        // Both calls need their own entry, as each polls once.
        s.calibration.script = {sim::CalibrationPoll{}, failed};
    });
    ASSERT_TRUE(engine.CalibrationStepNew());
    EXPECT_FALSE(engine.CalibrationStepNew());
    // The caller sees no completion: the flag stays set.
    EXPECT_TRUE(engine.m_bCalibrationStarted);
    // The second call found the flag set and went straight to polling, so there is still just one
    // start.
    EXPECT_EQ(Commands(0xAA).size(), 1u);
}

TEST_F(Calibration, TheStepCountIsFourHexDigits)
{
    Bind(true);
    DWORD count = 0;
    ASSERT_TRUE(engine.ReadCalibrationStepCountNew(count));
    // 1 * 4096 + 2 * 256 + 3 * 16 + 4 = 4660, the 0x1234 given to the simulator's profile.
    EXPECT_EQ(count, 4660u);  // reply bytes 4-7 = 1, 2, 3, 4
    EXPECT_EQ(Commands(), (std::vector<Bytes>{NewBlock(0xA8, 0x6F, 8)}));
}

TEST_F(Calibration, TheFormatRecordIsTheSameInBothGenerations)
{
    using namespace CalibrationField;
    for (const bool newCommandSet : {true, false}) {
        SCOPED_TRACE(newCommandSet ? "second generation" : "classic");
        // Without this the second pass would still see the first pass's command, and the
        // comparison with a single block would fail.
        ClearSimLog();
        Bind(newCommandSet);
        EngineCalibrationFormat format;
        ASSERT_TRUE(newCommandSet ? engine.ReadCalibrationFormatNew(format) : engine.ReadCalibrationFormat(format));
        EXPECT_EQ(format.Get(PixelPerLine), 5184);
        EXPECT_EQ(format.Get(BytesPerChannel), 2);
        EXPECT_EQ(format.Get(LineCount), 16);
        EXPECT_EQ(format.Get(GGain), 0x80);
        EXPECT_EQ(format.Get(BShading), 0xE000);
        EXPECT_EQ(format.Get(TrueGrayDarkShading), 0x0400);
        // The newer command asks for 36 bytes, a 4-byte header and the 32-byte record; the classic
        // one asks for the record alone.
        EXPECT_EQ(Commands(), (std::vector<Bytes>{newCommandSet ? NewBlock(0xA8, 0x60, 36)
                                                                : ClassicBlock(0x28, 0x60, 0x0A0D, 32)}));
    }
}

}  // namespace
}  // namespace enginetest
