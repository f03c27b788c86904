#pragma once

// A scan as the person asked for it, and the two roads it can take: through
// the in-process HAL and the HAL service (what a capture application does),
// or straight into the driver library (what the driver's own tests use).
#include <string>

#include "tools/j82-scan/arguments.h"
#include "tools/j82-scan/scan_options.h"

namespace j82scan {

struct ScanRequest {
    ScanOptions options;
    std::string folder;
    std::string pattern;
    bool namedByFormat = false;
    bool overwrite = false;  // files of the batch's names already there are replaced
    int instance = 0;        // the HAL service instance (its digit) of the HAL road
};

// Each answers the program's exit code and prints the files written, one a
// line, and a progress line per page on standard error.
int ScanThroughDriver(const Arguments& args, const ScanRequest& request);
int ScanThroughHal(const ScanRequest& request);

}  // namespace j82scan
