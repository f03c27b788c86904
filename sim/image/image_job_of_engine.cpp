// Where the image engine takes its job from: the window the engine holds.
// A job given by the test (FeederControl::SetImageJob) comes first.
#include "sim/image/image_engine.h"

namespace sim {

std::optional<ImageJob> ImageJobOfEngine(const EngineState& state) { return state.image.job; }

}  // namespace sim
