#pragma once

// Sheets loaded into a simulated J82's feeder the way the scanning tests
// load them: a run of numbered sheets of one length, each of which the test
// may change before it goes in.
//
//   j82test::RefillFeeder(device.Engine(), {.count = 4, .lengthMils = 1000});
//   j82test::LoadSheets(device.Engine(), {.first = 3, .count = 2, .lengthMils = 1000});
//   j82test::RefillFeeder(device.Engine(), {.count = 3}, [](std::size_t i, sim::Sheet& sheet) {
//       if (i == 1) sheet.backBlank = true;
//   });
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

#include "sim/engine/simulated_device.h"
#include "sim/feeder/sheet.h"

namespace j82test {

struct SheetRun {
    // The number of the first sheet, the next ones counting up from it; 0
    // leaves the numbering to the feeder (its next numbers).
    std::uint16_t first = 0;
    std::size_t count = 1;
    // nullopt: as long as any window.
    std::optional<std::uint32_t> lengthMils;
};

// Changes the sheet at `index` (0 for the run's first) before it is loaded.
using SheetShape = std::function<void(std::size_t index, sim::Sheet& sheet)>;

// Puts the run's sheets behind those already loaded.
void LoadSheets(sim::SimulatedDevice& device, const SheetRun& run, const SheetShape& shape = {});

// Takes every sheet out, then loads the run.
void RefillFeeder(sim::SimulatedDevice& device, const SheetRun& run, const SheetShape& shape = {});

}  // namespace j82test
