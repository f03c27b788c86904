#pragma once

// The command layer's scan operations against the simulated J82: the
// simulator's own scan set-up commands, and a test-only answer to the image
// read (data type 0) that each test sets.
#include <memory>
#include <optional>
#include <vector>

#include "driver/device/set_window_data.h"
#include "sim/engine/sense_data.h"
#include "tests/common/device_link/link_fixture.h"

namespace scanops {

// What the next image reads answer: these bytes, then GOOD or, with a
// sense, CHECK CONDITION.
struct ImageAnswer {
    std::vector<std::uint8_t> data;
    std::optional<sim::SenseData> sense;
};

struct ImageAnswerHolder {
    std::shared_ptr<ImageAnswer> image = std::make_shared<ImageAnswer>();
};

// One command as the engine saw it: its block and the data it took.
struct SeenCommand {
    std::vector<std::uint8_t> block;
    std::vector<std::uint8_t> dataOut;
};

class ScanOpsTest : protected ImageAnswerHolder, public linktest::EngineTest {
protected:
    ScanOpsTest();

    // The commands of the engine's timeline, in order.
    std::vector<SeenCommand> Commands() const;
    // The engine's scan setup as it stands (not named Setup, which hides
    // GoogleTest's guard against a misspelt SetUp).
    sim::ScanSetupState EngineSetup() const { return device.Engine().ScanSetup(); }
};

// A sheet-feeder colour window: 300 dpi, duplex, JPEG; the caller changes
// what it needs.
WindowDescriptor FeederWindow();
SetWindowData BlockOf(const WindowDescriptor& window, std::uint16_t descriptorLength = 62);

// The end-of-image sense of an image read.
sim::SenseData ImageEndSense(std::uint8_t ascq, std::uint32_t information);

}  // namespace scanops
