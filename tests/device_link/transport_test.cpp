// The command transport against the simulator: binding with SetDevice, the
// request record of the second generation, classic blocks on bulk-out, the
// direction correction, short reads, and the one lock of all transactions.
#include <algorithm>
#include <set>
#include <thread>

#include "driver/device/engine_command_block.h"
#include "driver/device/engine_request_record.h"
#include "tests/common/device_link/link_fixture.h"

namespace linktest {
namespace {

// Drives SetDevice and DoSCSICommand against simulated scanners and checks both ends: what the
// caller gets back, and which phases, pipes and bytes the simulator logged. m_bNewCommandSet
// selects the generation and has to be set before binding, since binding already sends commands.
// The simulator's log is one timeline for all devices, so tests that count entries clear it first
// where earlier commands would be counted too. Two further fixtures change the setup: one device
// that reports another type, and a second scanner beside the first.
class Transport : public EngineTest {};

// The record carries the address of the command block, not its bytes, so the block has to stay
// alive and in place while the request runs.
TEST(EngineRequestRecord, IsTheVendorRequestOfTheCommandBlockFieldByField)
{
    std::array<BYTE, 12> cdb{};
    const auto address = static_cast<std::uint64_t>(reinterpret_cast<ULONG_PTR>(cdb.data()));
    // Byte 4 is the length of the block, 12. Bytes not set here or below must be zero.
    std::array<BYTE, 24> golden{0, 0, 0, 0, 12, 0, 0, 0};
    // Little-endian: i = 0 puts the lowest address byte at 8, i = 7 the highest at 15. Widening to
    // 64 bits first fills all eight bytes even where pointers are shorter.
    for (int i = 0; i < 8; ++i) golden[8 + static_cast<size_t>(i)] = static_cast<BYTE>(address >> (8 * i));
    golden[20] = 4;     // bRequest
    golden[21] = 0x40;  // vendor, host to device, device recipient
    EXPECT_EQ(BuildEngineCommandRecord(cdb.data()), golden);
}

// The same engine is bound once per generation, which also shows that a bound engine can be bound
// again.
TEST_F(Transport, SetDeviceBindsAUsbDeviceAndReadsTheIdentityOfEitherGeneration)
{
    for (const bool newCommandSet : {true, false}) {
        // Without this the second round would count the commands of the first as well.
        sim::CommandLog::Instance().Clear();
        engine.m_bNewCommandSet = newCommandSet;
        ASSERT_TRUE(engine.SetDevice(&usb, nullptr, 0)) << newCommandSet;
        EXPECT_EQ(engine.m_pUSBDevice, &usb);
        EXPECT_EQ(engine.m_InquiryData.Get(InquiryField::ProductQualifier), 6);
        // The vendor field has a fixed width of eight characters, and its trailing blanks are
        // kept.
        EXPECT_EQ(engine.m_InquiryData.Text(InquiryField::VendorIdent), "STRAVO  ");
        // Two INQUIRY commands: the header, then the rest.
        const BYTE opcode = newCommandSet ? 0xE2 : 0x12;
        EXPECT_EQ(Count(sim::LogPhase::Command, opcode), 2u) << newCommandSet;
        // The count without an opcode shows that nothing else was sent: with a probe timeout of 0
        // there is no unit probe before the INQUIRY pair.
        EXPECT_EQ(Count(sim::LogPhase::Command), 2u) << newCommandSet;
    }
    EXPECT_TRUE(engine.m_bUltrasonicControlSupported);

    // A cached block is taken without any I/O.
    sim::CommandLog::Instance().Clear();
    EngineInquiryData cached;
    cached.Set(InquiryField::ProductQualifier, 6);
    // An arbitrary width that marks the block, so the comparison below shows that it was taken
    // over unchanged.
    cached.Set(InquiryField::ADFMaxWidth, 1234);
    CEngineInterface other;
    ASSERT_TRUE(other.SetDevice(&usb, &cached, 0));
    EXPECT_EQ(other.m_InquiryData, cached);
    EXPECT_TRUE(SimLog().empty());

    // Only a USB device can be bound.
    CDevice plain;
    // The refusal also drops the earlier binding: this engine still held the USB device from the
    // call above and must end with none.
    EXPECT_FALSE(other.SetDevice(&plain, &cached, 0));
    EXPECT_EQ(other.m_pUSBDevice, nullptr);
}

// The third argument of SetDevice is a timeout for the probe alone; the engine's own timeout has
// to be back when the call returns.
TEST_F(Transport, SetDeviceProbesTheUnitFirstWithTheProbeTimeout)
{
    engine.m_bNewCommandSet = true;
    // Differs from the probe's 700, so a timeout that was not restored would show.
    engine.m_dwTimeout = 4000;
    ASSERT_TRUE(engine.SetDevice(&usb, nullptr, 700));
    EXPECT_EQ(engine.m_dwTimeout, 4000u);
    const auto timeline = SimLog();
    ASSERT_FALSE(timeline.empty());
    // The second generation's TEST UNIT READY is a REQUEST SENSE asking for it.
    EXPECT_EQ(timeline.front().opcode, 0xE3);
    // The last byte of the 12-byte block tells this request from a plain REQUEST SENSE.
    EXPECT_EQ(timeline.front().bytes.at(11), 1);
    // The field already holds 4000 again at this point, so the log is the evidence that 700 was in
    // force in between.
    EXPECT_TRUE(log->Contains(u"Timeout set to 700 ms"));
    EXPECT_TRUE(log->Contains(u"Timeout set to 4000 ms"));
}

// A simulated device that answers INQUIRY with peripheral type 3 instead of the scanner's 6.
class NotAScanner : public EngineTest {
protected:
    // The profile is changed inside the lambda because the base constructor takes it finished; the
    // body of this constructor would run too late.
    NotAScanner()
        : EngineTest("scanner0", [] {
              sim::ModelProfile profile = sim::J82Profile();
              profile.peripheralType = 3;
              return profile;
          }())
    {
    }
};

// Two attempts with two INQUIRY commands each, header and rest, make the four.
TEST_F(NotAScanner, SetDeviceAsksTwiceAndRefusesAnotherDeviceType)
{
    engine.m_bNewCommandSet = true;
    EXPECT_FALSE(engine.SetDevice(&usb, nullptr, 0));
    EXPECT_EQ(Count(sim::LogPhase::Command, 0xE2), 4u);
}

// The caller passes six bytes, the wire carries ten, and m_Cdb keeps twelve; the added bytes are
// zero in both. The 5 in byte 4 is the reply length given to BuildInquiryBlock.
TEST_F(Transport, AClassicSixByteBlockGoesOutAsTenBytes)
{
    Bind(false);
    const EngineCommandBlock inquiry = BuildInquiryBlock(5);
    std::array<BYTE, 5> reply{};
    ASSERT_TRUE(engine.DoSCSICommand(inquiry.data(), 6, reply.data(), 5, CScannerBase::kDataIn));
    const auto timeline = SimLog();
    ASSERT_FALSE(timeline.empty());
    EXPECT_EQ(timeline.front().phase, sim::LogPhase::Command);
    EXPECT_EQ(timeline.front().pipe, sim::kWritePipe);
    EXPECT_EQ(timeline.front().bytes, (std::vector<std::uint8_t>{0x12, 0, 0, 0, 5, 0, 0, 0, 0, 0}));
    EXPECT_EQ(engine.m_Cdb, (std::array<BYTE, 12>{0x12, 0, 0, 0, 5, 0}));
    EXPECT_EQ(reply[0], 6);
    EXPECT_EQ(engine.m_byStatus, 0);
}

// The null pointer outweighs both the length 5 and the kDataIn flag: the command is corrected to
// one without data and still succeeds.
TEST_F(Transport, ALengthWithoutABufferRunsAsANoDataCommandWithAWarning)
{
    Bind(false);
    const EngineCommandBlock testUnitReady = BuildTestUnitReadyBlock();
    ASSERT_TRUE(engine.DoSCSICommand(testUnitReady.data(), 6, nullptr, 5, CScannerBase::kDataIn));
    EXPECT_TRUE(log->Contains(u"Detected no data condition and incorrect direction flag, correcting"));
    std::vector<sim::LogPhase> phases;
    // Collects the whole sequence, so a data phase between command and status would fail the
    // comparison.
    for (const sim::LogEntry& e : SimLog()) phases.push_back(e.phase);
    EXPECT_EQ(phases, (std::vector<sim::LogPhase>{sim::LogPhase::Command, sim::LogPhase::Status}));
    EXPECT_FALSE(log->Contains(u"Actual bytes transferred = 0"));
    EXPECT_TRUE(log->Contains(u"Status Byte: 00"));
}

// A good status doesn't make a short read a success: without a place for the count, the caller
// could not know that only 8 of 16 bytes are valid. The call then fails with code 1 although
// m_byStatus is 0.
TEST_F(Transport, AShortReadWithGoodStatusIsNoDataForACallerThatCannotTakeTheCount)
{
    Bind(true);
    const auto block = TestBlock(kTestRead, 8);  // the engine sends 8 bytes
    std::array<BYTE, 16> buffer{};
    // Asked for 16, 8 came, GOOD status.
    EXPECT_FALSE(engine.DoSCSICommand(block.data(), 12, buffer.data(), 16, CScannerBase::kDataIn));
    EXPECT_EQ(engine.m_dwLastError, 1u);
    EXPECT_EQ(engine.m_byStatus, 0);
    EXPECT_TRUE(log->Contains(u"Actual bytes transferred = 8"));
    EXPECT_TRUE(log->Contains(u"Calling GetLastError(): Unknown Error"));

    // A caller that takes the count gets the 8 bytes.
    DWORD received = 0;
    // Clears what the first call may have left, so the bytes checked below come from the second.
    buffer.fill(0);
    ASSERT_TRUE(engine.DoSCSICommand(block.data(), 12, buffer.data(), 16, CScannerBase::kDataIn, &received));
    EXPECT_EQ(received, 8u);
    // The successful command also replaces the code 1 of the one before.
    EXPECT_EQ(engine.m_dwLastError, 0u);
    const auto pattern = TestReadPattern(8);
    EXPECT_TRUE(std::equal(pattern.begin(), pattern.end(), buffer.begin()));
    // The first byte after the 8 received is untouched.
    EXPECT_EQ(buffer[8], 0);
}

// A write is dumped before it is sent and a read after it returns, the moments at which the buffer
// holds the data of the command.
TEST_F(Transport, ADataDumpShowsTheCommandAndItsData)
{
    j82test::RecordingLog::SetLevel(u"Engine Device.Data", LOG_INFO);
    Bind(true);
    const auto write = TestBlock(kTestWrite, 3);
    std::array<BYTE, 3> data{0xA1, 0xB2, 0xC3};
    ASSERT_TRUE(engine.DoSCSICommand(write.data(), 12, data.data(), 3, CScannerBase::kDataOut));
    const auto read = TestBlock(kTestRead, 2);
    ASSERT_TRUE(engine.DoSCSICommand(read.data(), 12, data.data(), 2, CScannerBase::kDataIn));
    j82test::RecordingLog::SetLevel(u"Engine Device.Data", 0);
    // The dump names the full length, 12, but prints only the first ten command bytes, then
    // "(...)".
    EXPECT_TRUE(
        log->Contains(u"Before Sending Command:\n(Write Data)\nCmd [12]: "
                      u"0xD1,0x00,0x00,0x00,0x00,0x00,0x00,0x00,0x00,0x00 (...)\nData [3]:0xA1,0xB2,0xC3\n"));
    // The read reuses the write's buffer, so 0x01,0x08 in place of 0xA1,0xB2 shows that the dump
    // was taken after the data arrived.
    EXPECT_TRUE(
        log->Contains(u"After Sending Command:\n(Read Data)\nCmd [12]: "
                      u"0xD0,0x00,0x00,0x00,0x00,0x00,0x00,0x00,0x00,0x00 (...)\nData [2]: 0x01,0x08"));
}

// Adds a second simulated scanner with a device name and serial number of its own, so the two can
// be told apart in the log.
class TwoScanners : public EngineTest {
protected:
    TwoScanners()
        : second("scanner1", [] {
              sim::ModelProfile profile = sim::J82Profile();
              profile.usbSerialNumber = "SIM82000002";
              return profile;
          }())
    {
    }

    // As a member it is installed after the base's device and removed before it.
    sim::InstalledDevice second;
};

// Each thread has its own engine and its own USB device, so only a lock shared by all engines can
// keep the transactions apart.
TEST_F(TwoScanners, CommandsOfTwoThreadsNeverInterleave)
{
    ASSERT_EQ(second.Status(), 0u);
    SetLinkLogLevels(0);
    TestUsbDevice otherUsb;
    otherUsb.SetUniqueName(second.InterfacePath());
    ASSERT_TRUE(otherUsb.Open(false));
    CEngineInterface otherEngine;
    Bind(true);
    otherEngine.m_bNewCommandSet = true;
    ASSERT_TRUE(otherEngine.SetDeviceObject(&otherUsb, CScannerBase::kUsbDeviceType));
    // Cleared after both engines are bound, so the timeline holds the commands of the two threads
    // alone.
    sim::CommandLog::Instance().Clear();

    // Each thread writes only its own counter, which is read after the join, so the counters need
    // no lock.
    auto run = [](CEngineInterface& e, int* failures) {
        const EngineCommandBlock inquiry = BuildInquiryNewBlock(40);
        std::array<BYTE, 40> reply{};
        for (int i = 0; i < 40; ++i) {
            if (!e.DoSCSICommand(inquiry.data(), 12, reply.data(), 40, CScannerBase::kDataIn)) ++*failures;
        }
    };
    int failuresA = 0;
    int failuresB = 0;
    std::thread a(run, std::ref(engine), &failuresA);
    std::thread b(run, std::ref(otherEngine), &failuresB);
    a.join();
    b.join();
    EXPECT_EQ(failuresA, 0);
    EXPECT_EQ(failuresB, 0);

    // On the one timeline every transaction runs from its command to its
    // status without an entry of the other device in between.
    const auto timeline = sim::CommandLog::Instance().Entries();
    // Name of the device whose transaction is running, empty between two transactions.
    std::string open;
    size_t transactions = 0;
    std::set<std::string> devices;
    // A command of scanner0 sets the name; an entry of scanner1 before the status of scanner0 then
    // fails, whether it is a command or a later phase. An entry before any command fails too,
    // because the name is still empty.
    for (const sim::LogEntry& e : timeline) {
        devices.insert(e.device);
        if (e.phase == sim::LogPhase::Command) {
            EXPECT_TRUE(open.empty()) << "command of " << e.device << " inside a transaction of " << open;
            open = e.device;
        } else {
            EXPECT_EQ(e.device, open) << sim::LogPhaseName(e.phase) << " #" << e.sequence;
        }
        if (e.phase == sim::LogPhase::Status) {
            open.clear();
            ++transactions;
        }
    }
    // Two threads with 40 commands each; the total shows that each command reached its status.
    EXPECT_EQ(transactions, 80u);
    // Both devices must appear, or the check for interleaving would prove nothing.
    EXPECT_EQ(devices, (std::set<std::string>{"scanner0", "scanner1"}));
}

}  // namespace
}  // namespace linktest
