#pragma once

// A simulated J82 served in the test's process and installed in its system
// root, the recording log, and the driver's device objects opened on it.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "driver/device/engine_interface.h"
#include "driver/device/usb_device.h"
#include "platform/devices/devices.h"
#include "sim/engine/command_log.h"
#include "sim/installed_device.h"
#include "tests/common/recording_log.h"

namespace linktest {

constexpr DWORD kAllLevels = LOG_ERROR | LOG_WARNING | LOG_INFO;

// Commands the tests add to the engine: a read and a write of any length
// (bytes 7-10 of the block, big-endian).
constexpr BYTE kTestRead = 0xD0;
constexpr BYTE kTestWrite = 0xD1;
std::vector<std::uint8_t> TestReadPattern(std::uint32_t length);
sim::CommandTable LinkCommands();
std::array<BYTE, 12> TestBlock(BYTE opcode, std::uint32_t length);

// The USB device object with the drain's read limit open to tests.
class TestUsbDevice : public CUSBDevice {
public:
    void SetDrainReadLimit(DWORD limit) { m_dwDrainReadLimit = limit; }
    DWORD DrainReadLimit() const { return m_dwDrainReadLimit; }
};

// Sends the second-generation INQUIRY of 5 bytes as the command phase does;
// its data and status then wait on bulk-in.
bool SendInquiry(CUSBDevice& usb);

// The log categories of the device link, all at one level.
void SetLinkLogLevels(DWORD level);

class LinkTest : public testing::Test {
protected:
    explicit LinkTest(const std::string& name = "scanner0", sim::ModelProfile profile = sim::J82Profile(),
                      sim::CommandTable commands = LinkCommands());
    void SetUp() override;
    void TearDown() override;

    // Opens `usb` on the simulated device (no drain) and clears the logs.
    void OpenDevice(CUSBDevice& usb);
    // The engine's timeline of this device.
    std::vector<sim::LogEntry> SimLog() const;
    // The pipe resets and cancels of the timeline, in order ("cancel 2", "reset 1").
    std::vector<std::string> PipeActions() const;
    // Entries of one phase.
    size_t Count(sim::LogPhase phase, int opcode = -1) const;
    // Log lines with exactly this text.
    size_t Lines(const std::u16string& text);

    sim::InstalledDevice device;
    j82test::InstalledRecordingLog log;
};

// A command layer bound to its own opened USB device.
class EngineTest : public LinkTest {
protected:
    using LinkTest::LinkTest;
    void SetUp() override;
    void Bind(bool newCommandSet);

    TestUsbDevice usb;
    CEngineInterface engine;
};

}  // namespace linktest
