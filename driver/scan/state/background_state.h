#pragma once

// What a driver object keeps of the scanner's background between refreshes,
// beside the cached raster itself: the averages and how the raster is laid
// out. One per driver object, so scanners read side by side in one process
// never share it.
#include "driver/scan/state/background_averages.h"

struct BackgroundState {
    BackgroundAverages averages;
    // The raster holds one line only (the engine's raster of a simplex
    // window), which serves both sides.
    bool singleLine = false;
};
