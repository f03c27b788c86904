#pragma once

// A simulated J82 installed and served in the test's process, the HAL
// service's device-online event set for it, the driver's log recorded, and
// the platform clock at a hundredth: the session's 10000 ms waits last
// 100 ms. The driver's command time-outs keep a floor of real time (see
// tests/common/command_wait_floor.h).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "driver/scanner_lld.h"
#include "platform/base/clock.h"
#include "sim/engine/command_log.h"
#include "sim/installed_device.h"
#include "tests/common/command_wait_floor.h"
#include "tests/common/recording_log.h"
#include "tests/common/scoped_time_scale.h"

namespace sessiontest {

inline constexpr char16_t kDriverFeature[] = u"PYR J82 LLD";
inline constexpr double kScale = 0.01;

using j82test::RealTimeWait;

// The driver object with the session's internals open to tests.
class TestDriver : public CScannerLLD {
public:
    explicit TestDriver(const std::u16string& path, bool secondGeneration = true) : CScannerLLD(path)
    {
        m_bSecondGeneration = secondGeneration;
        m_pSettings->SetSecondGenerationEngine(secondGeneration);
        // The thread wait bounds real work that does not shrink with the
        // clock (a thread made, its own device handle connected, its first
        // wait issued): scaled down with the session's waits, a loaded
        // machine outlasts it and the session opens without buttons.
        m_dwThreadWait = RealTimeWait(1000);
    }
    DWORD ThreadWait() const { return m_dwThreadWait; }
    void SetThreadWait(DWORD ms) { m_dwThreadWait = ms; }
    CEngineInterface& Engine() { return m_EngineScanner; }
    bool DeviceOpen() const { return m_ScannerDevice.IsOpen(); }
    // The handle closed as a failed transfer's recovery or an outside close
    // would leave it, without a session event.
    void CloseDeviceHandle() { m_ScannerDevice.Close(); }
    void SetStatus(DWORD status) { m_ulStatus = status; }
    DWORD Lock(DWORD timeout) { return LockScanner(&timeout, sizeof timeout); }
    DWORD Session(DWORD code) { return SessionStateChanged(&code, sizeof code); }
};

class SessionTest : public testing::Test {
protected:
    explicit SessionTest(sim::CommandTable commands = sim::DefaultCommandTable(),
                         sim::ModelProfile profile = sim::J82Profile());
    void SetUp() override;
    void TearDown() override;

    const std::u16string& Path() const { return device.InterfacePath(); }
    std::unique_ptr<TestDriver> NewDriver(bool secondGeneration = true);
    // The HAL service's manual-reset event for this device: made (and left
    // as it is) unless it exists, then set or cleared.
    void SetOnline(bool online);
    std::u16string SemaphoreName() const;
    std::u16string OldDriverEventName() const;

    std::vector<sim::LogEntry> SimLog() const;
    size_t Commands(std::uint8_t opcode) const;
    size_t PipeResets() const;
    bool Logged(const std::u16string& text) const;

    j82test::ScopedTimeScale scale{kScale};
    j82test::CommandWaitFloor commandWaits;
    sim::InstalledDevice device;
    j82test::InstalledRecordingLog log;
    HANDLE onlineEvent = nullptr;
};

// True when a wait of 0 ms finds the named semaphore free (and gives it
// straight back).
bool SemaphoreIsFree(const std::u16string& name);

}  // namespace sessiontest
