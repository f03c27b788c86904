// CHECK CONDITION: the automatic REQUEST SENSE and the code its sense gives,
// a REQUEST SENSE that fails or itself ends in CHECK CONDITION, and the
// stale status that brings a second sense.
#include "driver/device/engine_command_block.h"
#include "sim/engine/sense_data.h"
#include "tests/common/device_link/link_fixture.h"

namespace linktest {
namespace {

class CheckCondition : public EngineTest {
protected:
    static sim::SenseData SenseOf(BYTE key, BYTE asc, BYTE ascq)
    {
        sim::SenseData sense;
        sense.senseKey = key;
        sense.asc = asc;
        sense.ascq = ascq;
        return sense;
    }
    void ArmCheckCondition(const sim::SenseData& sense, std::uint32_t partialBytes, std::optional<BYTE> opcode)
    {
        sim::CheckConditionFault fault;
        fault.sense = sense;
        fault.partialBytes = partialBytes;
        fault.opcode = opcode;
        device.Engine().InjectCheckCondition(fault);
    }
    bool TestRead(DWORD length)
    {
        std::vector<BYTE> buffer(length);
        return engine.DoSCSICommand(TestBlock(kTestRead, length).data(), 12, buffer.data(), length,
                                    CScannerBase::kDataIn);
    }
    // The REQUEST SENSE blocks the engine received.
    std::vector<std::vector<std::uint8_t>> SenseCommands(BYTE opcode) const
    {
        std::vector<std::vector<std::uint8_t>> blocks;
        for (const sim::LogEntry& e : SimLog()) {
            if (e.phase == sim::LogPhase::Command && e.opcode == opcode) blocks.push_back(e.bytes);
        }
        return blocks;
    }
};

TEST_F(CheckCondition, TheAutomaticSenseGivesTheCodeAndKeepsTheBytesTransferred)
{
    Bind(true);
    ArmCheckCondition(SenseOf(2, 0x80, 0x03), 3, kTestRead);  // no document, after 3 of 8 bytes
    EXPECT_FALSE(TestRead(8));
    EXPECT_EQ(engine.m_dwLastError, 7u);
    EXPECT_EQ(engine.m_byStatus, 2);
    EXPECT_EQ(engine.m_SenseData.SenseKey(), 2);
    EXPECT_EQ(engine.m_SenseData.Get(SenseField::ASC), 0x80);
    EXPECT_EQ(engine.m_SenseData.Get(SenseField::ASCQ), 0x03);
    EXPECT_EQ(engine.m_SenseData.Get(SenseField::CommandInfo), 3u);
    EXPECT_FALSE(engine.m_bInRequestSense);
    // One REQUEST SENSE, the transport's own (byte 11 = 0), and the engine's
    // sense is read.
    const auto senses = SenseCommands(0xE3);
    ASSERT_EQ(senses.size(), 1u);
    EXPECT_EQ(senses[0][10], 44);
    EXPECT_EQ(senses[0][11], 0);
    EXPECT_FALSE(device.Engine().Sense().pending);
    EXPECT_EQ(Lines(u"Received a check condition status byte."), 1u);
    EXPECT_EQ(Lines(u"Calling GetLastError(): No documents are loaded in the scanner. Place a document in the "
                    u"scanner. Click on Retry to continue scanning."),
              1u);
}

TEST_F(CheckCondition, TheClassicSenseReadsTheShortOrTheLongFormat)
{
    Bind(false);
    device.Engine().SetUnitCondition(SenseOf(2, 0x04, 0x01));  // not ready
    for (const bool longFormat : {false, true}) {
        sim::CommandLog::Instance().Clear();
        engine.m_bLongFormat = longFormat;
        EXPECT_FALSE(engine.TestUnitReady());
        EXPECT_EQ(engine.m_dwLastError, 3u);
        const auto senses = SenseCommands(0x03);
        ASSERT_EQ(senses.size(), 1u);
        EXPECT_EQ(senses[0][4], longFormat ? 32 : 22);
        EXPECT_EQ(senses[0].size(), 10u);
    }
}

TEST_F(CheckCondition, SenseKeySixMapsToZeroWhileTheCommandFails)
{
    Bind(true);
    ArmCheckCondition(SenseOf(6, 0x29, 0x01), 8, kTestRead);  // unit attention, an unlisted pair
    EXPECT_FALSE(TestRead(8));
    EXPECT_EQ(engine.m_dwLastError, 0u);
    EXPECT_EQ(Lines(u"Calling GetLastError(): OK"), 1u);
}

TEST_F(CheckCondition, AFailingSenseIsNotAskedForAgainAndLeavesItsOwnCode)
{
    Bind(true);
    ArmCheckCondition(SenseOf(2, 0x80, 0x03), 8, kTestRead);
    sim::PhaseFault fault;
    fault.phase = sim::Phase::Command;
    fault.kind = sim::FaultKind::Error;
    fault.error = 31;
    fault.opcode = 0xE3;
    device.Engine().InjectFault(fault);
    EXPECT_FALSE(TestRead(8));
    EXPECT_EQ(SenseCommands(0xE3).size(), 1u);
    // The failing REQUEST SENSE's own transfer set the code.
    EXPECT_EQ(engine.m_dwLastError, 0x8000u);
    EXPECT_EQ(engine.m_byStatus, 2);
    EXPECT_EQ(PipeActions(), (std::vector<std::string>{"cancel 2"}));
    EXPECT_EQ(Lines(u"Detected Write Command Phase failure"), 1u);
}

TEST_F(CheckCondition, ASenseThatEndsInCheckConditionBringsNoFurtherSense)
{
    Bind(true);
    ArmCheckCondition(SenseOf(2, 0x80, 0x03), 8, kTestRead);
    ArmCheckCondition(SenseOf(4, 0x44, 0x00), 44, 0xE3);  // the REQUEST SENSE's own status
    EXPECT_FALSE(TestRead(8));
    EXPECT_EQ(SenseCommands(0xE3).size(), 1u);
    // The sense it did read decides.
    EXPECT_EQ(engine.m_dwLastError, 7u);
    EXPECT_EQ(Lines(u"Received a check condition status byte."), 2u);
    ASSERT_TRUE(device.Engine().Sense().pending);
    EXPECT_EQ(device.Engine().Sense().pending->asc, 0x44);
}

TEST_F(CheckCondition, AStaleCheckConditionTakesUpASecondSense)
{
    Bind(true);
    ArmCheckCondition(SenseOf(2, 0x80, 0x03), 8, kTestRead);
    EXPECT_FALSE(TestRead(8));
    EXPECT_EQ(engine.m_dwLastError, 7u);

    // The next command fails before its status phase: the status byte is
    // still the last one, 2, and the transport asks for the sense again.
    sim::PhaseFault fault;
    fault.phase = sim::Phase::Command;
    fault.kind = sim::FaultKind::Error;
    fault.error = 31;
    fault.opcode = kTestRead;
    device.Engine().InjectFault(fault);
    log->Clear();
    EXPECT_FALSE(TestRead(8));
    EXPECT_EQ(SenseCommands(0xE3).size(), 2u);
    // Nothing was pending: "no sense", 29, which is failed without its text.
    EXPECT_EQ(engine.m_dwLastError, 29u);
    EXPECT_EQ(Lines(u"Detected Write Command Phase failure"), 1u);
    EXPECT_EQ(Lines(u"Received a check condition status byte."), 1u);
    EXPECT_EQ(Lines(u"Calling GetLastError(): No Sense Information"), 0u);
}

TEST_F(CheckCondition, AReadThatFailsWithNoByteReadsItsOwnStatusAndLeavesNothingQueued)
{
    Bind(true);
    // The engine fails the read before any byte: after the empty data phase
    // the transport reads the command's status, so the check condition and
    // its sense are the read's own failure.
    ArmCheckCondition(SenseOf(2, 0x80, 0x03), 0, kTestRead);
    EXPECT_FALSE(TestRead(8));
    EXPECT_EQ(engine.m_dwLastError, 7u);
    EXPECT_EQ(Lines(u"Received a check condition status byte."), 1u);
    EXPECT_EQ(SenseCommands(0xE3).size(), 1u);

    // Nothing was left on bulk-in: the next command reads its own good
    // status and asks for no sense.
    log->Clear();
    EXPECT_TRUE(TestRead(8));
    EXPECT_EQ(engine.m_byStatus, 0);
    EXPECT_EQ(SenseCommands(0xE3).size(), 1u);
}

}  // namespace
}  // namespace linktest
