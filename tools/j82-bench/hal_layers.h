#pragma once

// The HAL's layers above the driver's Read loop, each timed like it and set
// against memcpy of the very bytes it delivered in the same run: the HAL
// scanner object in this process, J82HQ across processes and J82IP with
// Produce; and the round trip of a status request through J82IP and J82HQ.
#include <cstddef>
#include <memory>
#include <vector>

#include "tools/j82-bench/alternating_runs.h"
#include "tools/j82-bench/hal_layer_run.h"

#include "tools/j82-bench/simulator_process.h"
#include "tools/j82-scan/scan_options.h"

namespace j82bench {

// Installs the HAL in the system root once; false with the reason.
bool PrepareHalLayers(const SimulatorProcess& device);
// Opens each chosen layer for the case and adds its batches to `layers`
// (the runs in `opened`, which must outlive them); false when one cannot be
// opened (the reason on standard error; the others are added).
bool OpenHalLayers(const char* title, const j82scan::ScanOptions& options, std::size_t sheets, SimulatorProcess& device,
                   std::vector<std::unique_ptr<HalLayerRun>>& opened, std::vector<LayerBatches>& layers);
// The rows of a HAL layer whose batches were read: its figures against the
// layer beneath it (`beneath`: that one's median seconds, negative: none)
// and memcpy of the bytes it delivered, block by block.
void HalLayerRows(const LayerBatches& layer, std::size_t runs, double beneath);
// Median and 99th percentile of `calls` status requests through each.
bool RunHalRoundTrips(int calls, SimulatorProcess& device);

}  // namespace j82bench
