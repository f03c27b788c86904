#pragma once

// A served simulated scanner with its feeder's controls, image reads sent as
// raw transactions, and the sense each one ends with. The table adds SCAN and
// RELEASE UNIT as thin commands over the image engine's hooks.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sim/engine/feeder_control.h"
#include "sim/feeder/line_tag.h"
#include "sim/image/image_job.h"
#include "tests/common/sim/sim_fixture.h"

namespace feedertest {

using Bytes = std::vector<std::uint8_t>;

struct SenseFields {
    std::uint8_t key = 0;
    bool ili = false;
    std::uint8_t asc = 0;
    std::uint8_t ascq = 0;
    std::uint32_t info = 0;
    std::uint32_t width = 0;  // page value 1
    std::uint32_t lines = 0;  // page value 2
    std::uint32_t bytes = 0;  // page value 3
};

struct ImageReadResult {
    Bytes data;
    std::uint8_t status = 0xFF;        // 0 GOOD, 2 CHECK CONDITION
    std::optional<SenseFields> sense;  // read after a CHECK CONDITION
    std::uint8_t Ascq() const { return sense ? sense->ascq : 0; }
};

// A table with the default commands, SCAN (classic) and RELEASE UNIT of both
// generations.
sim::CommandTable TableWithScanCommands();

// A grey, colour or line-art job of `pixels` by `lines` per side.
sim::ImageJob RawJob(sim::LineKind kind, std::uint32_t pixels, std::uint32_t lines,
                     sim::SideSelection sides = sim::SideSelection::Front, std::uint8_t mode = 0);

class FeederTest : public ::testing::Test {
protected:
    explicit FeederTest(sim::ModelProfile profile = sim::J82Profile());

    ImageReadResult ReadNew(std::uint32_t length);
    ImageReadResult ReadClassic(std::uint32_t length);
    // GOOD (0) or CHECK CONDITION (2), with the sense when 2.
    ImageReadResult ScanClassic();
    ImageReadResult ReleaseUnitNew(std::uint8_t unit);
    // Second-generation reads of `length` until the page is done (at most
    // `limit` reads).
    std::vector<ImageReadResult> ReadPage(std::uint32_t length, std::size_t limit = 10000);

    simtest::ServedDevice served;
    std::unique_ptr<platform::devices::DeviceEndpointClient> client;
    sim::FeederControl feeder;

private:
    ImageReadResult Finish(const simtest::Transaction& t, bool classic);
};

// "F3" / "B0": the side and line of a tagged line; "?" when it has no tag.
std::string TagName(const Bytes& line);
// The tag names of the lines of a chunk.
std::vector<std::string> TagNames(const Bytes& chunk, std::size_t bytesPerLine);

}  // namespace feedertest
