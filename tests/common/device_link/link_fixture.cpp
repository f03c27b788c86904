/*
 * Serves the device-link tests with a simulated scanner that knows two extra commands, and with
 * the driver objects opened on it. The extra read and write take their byte count from the command
 * block that TestBlock fills. SetUp turns the link's logging on and clears the simulator's log;
 * OpenDevice clears both logs once the device is open, so that the counting helpers then see what
 * came after the opening.
 */
#include "tests/common/device_link/link_fixture.h"

#include "driver/device/engine_request_record.h"
#include "platform/devices/devices.h"

namespace linktest {

namespace {

std::uint32_t LoadBE32(const std::uint8_t* p)
{
    // Each shifted byte is widened first; left as an int, a first byte of 0x80 or more would be
    // shifted into the sign bit.
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

}  // namespace

std::vector<std::uint8_t> TestReadPattern(std::uint32_t length)
{
    std::vector<std::uint8_t> bytes(length);
    // The cast keeps the low eight bits: the pattern starts 1, 8, 15, and index 37 gives 260,
    // stored as 4.
    for (std::uint32_t i = 0; i < length; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + 1);
    return bytes;
}

sim::CommandTable LinkCommands()
{
    sim::CommandTable table = sim::DefaultCommandTable();
    table.Register(sim::CommandGeneration::Second, kTestRead, [](sim::CommandContext& ctx) {
        return sim::CommandResult::In(TestReadPattern(LoadBE32(ctx.block.Bytes().data() + 7)));
    });
    table.Register(sim::CommandGeneration::Second, kTestWrite, [](sim::CommandContext& ctx) {
        return sim::CommandResult::Out(LoadBE32(ctx.block.Bytes().data() + 7),
                                       [](sim::CommandContext&, std::span<const std::uint8_t>) {
                                           return sim::CommandStatus{};
                                       });
    });
    return table;
}

std::array<BYTE, 12> TestBlock(BYTE opcode, std::uint32_t length)
{
    std::array<BYTE, 12> block{};
    block[0] = opcode;
    // The highest byte goes first: a length of 0x00012345 fills bytes 7 to 10 with 00, 01, 23, 45.
    for (int i = 0; i < 4; ++i) block[7 + static_cast<size_t>(i)] = static_cast<BYTE>(length >> (24 - 8 * i));
    return block;
}

bool SendInquiry(CUSBDevice& usb)
{
    std::array<BYTE, 12> block{0xE2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5, 0};
    auto record = BuildEngineCommandRecord(block.data());
    DWORD returned = 0;
    // Counts as sent only when the call succeeds and reports the whole 12-byte block.
    return usb.DeviceIoControl(IOCTL_SEND_USB_REQUEST, record.data(), 24, block.data(), 12, &returned, false) &&
           returned == 12;
}

void SetLinkLogLevels(DWORD level)
{
    for (const char16_t* category :
         {u"Device Driver", u"USB Device", u"Scanner Base", u"Engine Device", u"Scanner Enumerator"}) {
        j82test::RecordingLog::SetLevel(category, level);
    }
}

LinkTest::LinkTest(const std::string& name, sim::ModelProfile profile, sim::CommandTable commands)
    : device(name, std::move(profile), std::move(commands))
{
}

void LinkTest::SetUp()
{
    ASSERT_EQ(device.Status(), 0u);
    SetLinkLogLevels(kAllLevels);
    sim::CommandLog::Instance().Clear();
}

void LinkTest::TearDown()
{
    SetLinkLogLevels(0);
    platform::devices::SetCompletionWindow(0);
}

void LinkTest::OpenDevice(CUSBDevice& usb)
{
    usb.SetUniqueName(device.InterfacePath());
    ASSERT_TRUE(usb.Open(false));
    sim::CommandLog::Instance().Clear();
    log->Clear();
}

std::vector<sim::LogEntry> LinkTest::SimLog() const
{
    return sim::CommandLog::Instance().EntriesOf(device.Engine().Name());
}

std::vector<std::string> LinkTest::PipeActions() const
{
    std::vector<std::string> actions;
    for (const sim::LogEntry& e : SimLog()) {
        if (e.phase == sim::LogPhase::PipeCancel) actions.push_back("cancel " + std::to_string(e.pipe));
        if (e.phase == sim::LogPhase::PipeReset) actions.push_back("reset " + std::to_string(e.pipe));
    }
    return actions;
}

size_t LinkTest::Count(sim::LogPhase phase, int opcode) const
{
    size_t n = 0;
    for (const sim::LogEntry& e : SimLog()) {
        // A negative opcode, the default, matches every entry of the phase.
        if (e.phase == phase && (opcode < 0 || e.opcode == opcode)) ++n;
    }
    return n;
}

size_t LinkTest::Lines(const std::u16string& text)
{
    size_t n = 0;
    for (const auto& entry : log->Entries()) {
        if (entry.text == text) ++n;
    }
    return n;
}

void EngineTest::SetUp()
{
    LinkTest::SetUp();
    OpenDevice(usb);
}

void EngineTest::Bind(bool newCommandSet)
{
    // Set before the device is attached, so that SetDeviceObject already finds the chosen command
    // set.
    engine.m_bNewCommandSet = newCommandSet;
    ASSERT_TRUE(engine.SetDeviceObject(&usb, CScannerBase::kUsbDeviceType));
}

}  // namespace linktest
