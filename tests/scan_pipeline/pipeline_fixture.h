#pragma once

// A simulated J82 with its feeder, opened, set up and locked through the
// driver's Control export, and read through its Read export: the scan
// pipeline end to end with the engine's command log and line tags to check
// what arrived.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "sim/engine/command_log.h"
#include "sim/engine/feeder_control.h"
#include "sim/installed_device.h"
#include "tests/common/command_wait_floor.h"
#include "tests/common/recording_log.h"
#include "tests/common/scoped_time_scale.h"
#include "tools/j82-scan/scan_options.h"

class CScannerLLD;

namespace pipelinetest {

struct Chunk {
    bool ok = false;
    DWORD result = 0;  // the error document's code when !ok
    DWORD boundary = 0;
    std::vector<BYTE> data;
    std::u16string metadata;
};

class PipelineTest : public testing::Test {
protected:
    // The simulated scanner shows the model's profile, or the one given.
    PipelineTest() = default;
    explicit PipelineTest(sim::ModelProfile profile) : device("scanner0", std::move(profile)) {}

    void SetUp() override;
    void TearDown() override;

    // Opens the scanner and sets the options (and the window changes) as
    // the current settings; false with a test failure when a step fails.
    // `edit`, when given, changes the settings document after the options
    // are marked in it and before it becomes the current settings.
    void Open(const j82scan::ScanOptions& options, const std::function<void(std::u16string&)>& edit = nullptr);
    void Lock();
    // The current window's bytes per line.
    size_t WindowBytesPerLine();
    DWORD Cancel();
    // The driver object behind the handle, taken and let go around `use`.
    void WithDriver(const std::function<void(CScannerLLD&)>& use);

    // One Read call with a buffer of `capacity` bytes.
    Chunk Read(size_t capacity);
    // Reads until the boundary reaches 6 or a call fails (at most maxCalls).
    std::vector<Chunk> ReadBatch(size_t capacity, size_t maxCalls = 100000);

    sim::FeederControl Feeder() { return sim::FeederControl(device.Engine()); }
    std::vector<sim::LogEntry> SimLog() const;
    // The opcodes of the commands the engine received since the last
    // ClearLog, in order.
    std::vector<std::uint8_t> CommandOpcodes() const;
    void ClearLog() { sim::CommandLog::Instance().Clear(); }

    // Timeouts only (nothing here sleeps): a scale that leaves the 500 ms
    // command timeouts room on a loaded machine, and the floor that keeps
    // them at their real length.
    j82test::ScopedTimeScale scale{0.5};
    j82test::CommandWaitFloor commandWaits;
    sim::InstalledDevice device;
    j82test::InstalledRecordingLog log;
    HANDLE onlineEvent = nullptr;
    void* handle = nullptr;
    DWORD lastBoundary = 6;
};

// The metadata value at the path ("" when missing).
std::u16string MetaValue(const std::u16string& document, const std::u16string& path);
long MetaNumber(const std::u16string& document, const std::u16string& path);

}  // namespace pipelinetest
