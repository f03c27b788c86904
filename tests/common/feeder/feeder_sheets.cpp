/*
 * Builds a run's sheets one by one and hands each to the feeder; a refill empties the feeder and
 * then loads the same way.
 */
#include "tests/common/feeder/feeder_sheets.h"

#include "sim/engine/feeder_control.h"

namespace j82test {

void LoadSheets(sim::SimulatedDevice& device, const SheetRun& run, const SheetShape& shape)
{
    sim::FeederControl feeder(device);
    for (std::size_t i = 0; i < run.count; ++i) {
        sim::Sheet sheet;
        if (run.first != 0) sheet.number = static_cast<std::uint16_t>(run.first + i);
        sheet.lengthMils = run.lengthMils;
        // Runs last, so the shape can override the number and the length set above.
        if (shape) shape(i, sheet);
        feeder.Load(sheet);
    }
}

void RefillFeeder(sim::SimulatedDevice& device, const SheetRun& run, const SheetShape& shape)
{
    sim::FeederControl(device).Empty();
    LoadSheets(device, run, shape);
}

}  // namespace j82test
