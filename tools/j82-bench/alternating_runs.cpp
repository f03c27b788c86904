/*
 * Makes two passes over the layers' read callbacks, one captured and one timed, and stops at the
 * first failure with the layer's title put before the reason.
 */
#include "tools/j82-bench/alternating_runs.h"

namespace j82bench {

bool RunAlternating(std::vector<LayerBatches>& layers, std::size_t runs, std::string& error)
{
    for (LayerBatches& layer : layers) {
        if (!layer.read(true, layer.kept, error)) {
            error = layer.title + ": " + error;
            return false;
        }
    }
    for (std::size_t run = 0; run < runs; ++run) {
        for (LayerBatches& layer : layers) {
            if (!layer.read(false, layer.last, error)) {
                error = layer.title + ": " + error;
                return false;
            }
            // Only the time outlives the round; the next one overwrites last.
            layer.seconds.push_back(layer.last.seconds);
        }
    }
    return true;
}

}  // namespace j82bench
