#pragma once

// The HAL's layers above the driver's Read loop, each timed like it and set
// against memcpy of the very bytes it delivered in the same run: the HAL
// scanner object in this process, J82HQ across processes and J82IP with
// Produce; and the round trip of a status request through J82IP and J82HQ.
#include <cstddef>

#include "tools/j82-bench/simulator_process.h"
#include "tools/j82-scan/scan_options.h"

namespace j82bench {

// Installs the HAL in the system root once; false with the reason.
bool PrepareHalLayers(const SimulatorProcess& device);
// The rows of one case; false when a layer fails (the reason on standard
// error). Each layer's own overhead is taken against the layer beneath it,
// the first against the driver loop's `driverSeconds` (negative: not run).
bool RunHalLayers(const char* title, const j82scan::ScanOptions& options, std::size_t sheets, std::size_t runs,
                  double driverSeconds, SimulatorProcess& device);
// Median and 99th percentile of `calls` status requests through each.
bool RunHalRoundTrips(int calls, SimulatorProcess& device);

}  // namespace j82bench
