// Media status, the double-feed button, paper control, the ultrasonic
// sensors, the duplex transfer mode and the lamp.
#include <gtest/gtest.h>

#include "driver/device/engine_opcodes.h"
#include "tests/scan_ops/scan_ops_fixture.h"

namespace scanops {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Sets only the three values that tell the conditions apart; the other fields keep their defaults.
sim::SenseData SenseOf(std::uint8_t key, std::uint8_t asc, std::uint8_t ascq)
{
    sim::SenseData sense;
    sense.senseKey = key;
    sense.asc = asc;
    sense.ascq = ascq;
    return sense;
}

class MediaOpsTest : public ScanOpsTest {};

TEST_F(MediaOpsTest, MediaCheckNewAsksForTheSenseOfAnEmptyFeeder)
{
    Bind(true);
    struct Case {
        const char* name;
        std::uint8_t mediaStatus;
        std::optional<sim::SenseData> condition;  // what the sense then says
        bool commandFails;
        bool result;
        BYTE status;
        DWORD lastError;
        std::size_t senseCommands;
    };
    // A loaded sheet needs no sense command. An empty feeder costs exactly one, and its answer
    // decides: no sense sets error 29 but still succeeds, unit attention passes with 0x28 and
    // fails with 0x29, and not ready gives 7 or 4 by its qualifier. A refused status command asks
    // for the sense too.
    const Case cases[] = {
        {"sheet loaded", 0x01, std::nullopt, false, true, 0x01, 0, 0},
        {"empty, no sense", 0x00, std::nullopt, false, true, 0x00, 29, 1},
        {"empty, unit attention", 0x00, SenseOf(sim::kSenseUnitAttention, 0x29, 0x00), false, false, 0x00, 32, 1},
        {"empty, unit attention only", 0x00, SenseOf(sim::kSenseUnitAttention, 0x28, 0x00), false, true, 0x00, 0, 1},
        {"empty, no document", 0x00, SenseOf(sim::kSenseNotReady, 0x80, 0x03), false, false, 0x00, 7, 1},
        {"empty, cover open", 0x00, SenseOf(sim::kSenseNotReady, 0x80, 0x02), false, false, 0x00, 4, 1},
        {"command refused", 0x01, std::nullopt, true, false, 0x5A, 21, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        device.Engine().UpdateScanSetup([&](sim::ScanSetupState& s) { s.mediaStatus = c.mediaStatus; });
        // Set anew for each row, where nullopt removes the condition, so that no row sees the one
        // before it.
        device.Engine().SetUnitCondition(c.condition);
        if (c.commandFails) {
            // The refusal is bound to the status opcode, so the sense command that follows it is
            // still answered.
            device.Engine().InjectCheckCondition({.sense = SenseOf(sim::kSenseIllegalRequest, 0x55, 0),
                                                  .partialBytes = 5,
                                                  .opcode = AVOP_GET_STATUS_NEW});
        }
        sim::CommandLog::Instance().Clear();
        // A preset that no row's engine reports: finding 0x5A after the refused command shows that
        // a failed read leaves the caller's status alone.
        BYTE status = 0x5A;

        EXPECT_EQ(engine.MediaCheckNew(status), c.result);
        EXPECT_EQ(status, c.status);
        // The engine object is bound once for all rows, so the 0 expected right after the row with
        // 32 also shows that an old error does not linger.
        EXPECT_EQ(engine.m_dwLastError, c.lastError);
        const auto seen = Commands();
        ASSERT_GE(seen.size(), 1u);
        EXPECT_EQ(seen[0].block, (Bytes{0xE8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5, 0}));
        EXPECT_EQ(Count(sim::LogPhase::Command, AVOP_REQUEST_SENSE_NEW), c.senseCommands);
        device.Engine().SetUnitCondition(std::nullopt);
    }
}

TEST_F(MediaOpsTest, ClassicMediaCheckAndTheDoubleFeedButton)
{
    Bind(false);
    device.Engine().UpdateScanSetup([](sim::ScanSetupState& s) {
        s.mediaStatus = 0x21;
        s.dfdButtonStatus = 0x03;
    });
    BYTE status = 0;
    // The second argument travels in byte 3 of the command block, as the expected block below
    // shows.
    ASSERT_TRUE(engine.MediaCheck(status, 0x02));
    EXPECT_EQ(status, 0x21);
    EXPECT_EQ(Commands().at(0).block, (Bytes{0x08, 0, 0, 0x02, 1, 0, 0, 0, 0, 0}));

    Bind(true);
    // The classic command is still in the log; without clearing it, the first entry would not be
    // the button's command.
    sim::CommandLog::Instance().Clear();
    ASSERT_TRUE(engine.GetDFDButtonNew(status));
    EXPECT_EQ(status, 0x03);
    // This shares opcode 0xE8 with the second generation's media check; byte 9 is 3 here and 0
    // there.
    EXPECT_EQ(Commands().at(0).block, (Bytes{0xE8, 0, 0, 0, 0, 0, 0, 0, 0, 3, 36, 0}));
}

TEST_F(MediaOpsTest, DoubleFeedResetPaperControlAndUltrasonicSensors)
{
    Bind(true);
    ASSERT_TRUE(engine.SendResetDFDSelectionNew());
    ASSERT_TRUE(engine.SendPaperControlNew(kPaperControlEject));
    ASSERT_TRUE(engine.SendPaperControlNew(kPaperControlRewind));
    ASSERT_TRUE(engine.SendControlIndividualUltrasonicSensorNew({.wValue = 0x0102, .byValue = 0x03}));

    const auto seen = Commands();
    ASSERT_EQ(seen.size(), 4u);
    // Byte 4 tells the three kinds of send apart (0xFF, 0x99, 0x8E), and byte 10 is the length of
    // the data that follows, 12 or 7 bytes.
    EXPECT_EQ(seen[0].block, (Bytes{0xAA, 0, 0, 0, 0xFF, 0, 0, 0, 0, 0, 12, 0}));
    EXPECT_EQ(seen[0].dataOut, (Bytes{0, 0, 1, 12, 1, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(seen[1].block, (Bytes{0xAA, 0, 0, 0, 0x99, 0, 0, 0, 0, 0, 7, 0}));
    EXPECT_EQ(seen[1].dataOut, (Bytes{0, 0, 2, 1, 0, 0, 0}));
    // Eject and rewind differ in one data byte, 1 against 2, and the simulated engine records them
    // in that order below.
    EXPECT_EQ(seen[2].dataOut, (Bytes{0, 0, 2, 2, 0, 0, 0}));
    EXPECT_EQ(seen[3].block, (Bytes{0xAA, 0, 0, 0, 0x8E, 0, 0, 0, 0, 0, 7, 0}));
    // The 16-bit value goes as the host holds it: low byte first.
    EXPECT_EQ(seen[3].dataOut, (Bytes{0, 0, 1, 7, 0x02, 0x01, 0x03}));

    // The bytes alone would not show that the commands are understood, so the state they leave in
    // the simulated engine is checked as well.
    const auto setup = EngineSetup();
    EXPECT_EQ(setup.dfdSelectionResets, 1u);
    EXPECT_EQ(setup.paperControls, (Bytes{1, 2}));
    ASSERT_TRUE(setup.ultrasonicSensors.has_value());
    EXPECT_EQ(setup.ultrasonicSensors->value, 0x0102);
    EXPECT_EQ(setup.ultrasonicSensors->right, 0x03);

    // The sensors' command succeeds whatever the engine answers.
    device.Engine().InjectCheckCondition(
        {.sense = SenseOf(sim::kSenseIllegalRequest, 0x24, 0), .opcode = AVOP_SEND_NEW});
    EXPECT_TRUE(engine.SendControlIndividualUltrasonicSensorNew({.wValue = 1, .byValue = 2}));
}

TEST_F(MediaOpsTest, DuplexTransferModeComesBackWithTheBlockSizeInHostOrder)
{
    Bind(true);
    device.Engine().UpdateScanSetup([](sim::ScanSetupState& s) {
        s.duplexTransferMode = 3;
        s.duplexBlockSize = 0x0020;
    });
    std::array<BYTE, kDuplexTransferModeLength> reply{};
    ASSERT_TRUE(engine.ReadDuplexTransferMode(reply));
    EXPECT_EQ(Commands().at(0).block, (Bytes{0xA8, 0, 0, 0, 0xB2, 0, 0, 0, 0, 0, 7, 0}));
    EXPECT_EQ(reply[4], 3);
    // The low byte comes first, so 0x20 is followed by 0; in the opposite order this would give
    // 0x2000.
    EXPECT_EQ(reply[5] | reply[6] << 8, 0x20);
}

TEST_F(MediaOpsTest, LampSwitchedOnWarmsUpBeforeItIsReady)
{
    Bind(false);
    // The first two status reads after switching on say 2, still warming up, and the third says 1,
    // ready.
    device.Engine().UpdateScanSetup([](sim::ScanSetupState& s) { s.lamp.warmUpReads = 2; });
    // 0xFF is no status expected here, so the 0 of the switched-off lamp must have come from the
    // read.
    BYTE status = 0xFF;
    ASSERT_TRUE(engine.LampControl(false));
    ASSERT_TRUE(engine.ReadLampStatus(status));
    EXPECT_EQ(status, 0);
    ASSERT_TRUE(engine.LampControl(true));
    std::vector<BYTE> statuses;
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(engine.ReadLampStatus(status));
        statuses.push_back(status);
    }
    EXPECT_EQ(statuses, (Bytes{2, 2, 1}));
    // The log holds lamp off, a status read, lamp on, then three more reads; hence entries 0 and 2
    // are the lamp commands and entry 1 is a read.
    const auto seen = Commands();
    EXPECT_EQ(seen.at(0).block, (Bytes{0x2A, 0, 0xA0, 0, 0, 0, 0, 0, 1, 0}));
    EXPECT_EQ(seen.at(0).dataOut, (Bytes{0}));
    EXPECT_EQ(seen.at(2).dataOut, (Bytes{1}));
    EXPECT_EQ(seen.at(1).block, (Bytes{0x28, 0, 0xA0, 0, 0x0A, 0x0D, 0, 0, 1, 0}));

    Bind(true);
    // A fault set in the engine takes the place of the usual lamp status, and the second
    // generation's read hands it on unchanged.
    device.Engine().UpdateScanSetup([](sim::ScanSetupState& s) { s.lamp.faultStatus = 7; });
    ASSERT_TRUE(engine.ReadLampStatusNew(status));
    EXPECT_EQ(status, 7);
}

}  // namespace
}  // namespace scanops
