#pragma once

// The timed batches of one case through every layer in turn: each layer
// reads its kept batch first, then the layers take turns batch by batch, so
// that every layer's batches fall in the same stretch of the run and a
// change of the machine's load touches all of them alike.
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "tools/j82-bench/driver_run.h"

namespace j82bench {

struct LayerBatches {
    std::string title;
    // Reads one batch, capturing it or not; false with the reason.
    std::function<bool(bool capture, Batch& batch, std::string& error)> read;
    Batch kept;
    Batch last;
    std::vector<double> seconds;
};

// The kept batch of each layer, then `runs` rounds of one batch each; false
// with the layer and the reason when a batch fails.
bool RunAlternating(std::vector<LayerBatches>& layers, std::size_t runs, std::string& error);

}  // namespace j82bench
