#pragma once

// The simulator's own share of a batch: the images of the same test sheets
// made as the image engine makes them for the window it holds (raw lines or
// libjpeg-turbo), without the wire and without the driver.
#include <cstddef>
#include <cstdint>
#include <string>

#include "sim/engine/simulated_device.h"

namespace j82bench {

struct PageMaking {
    double seconds = 0;
    std::uint64_t bytes = 0;  // the image data the engine would hand over
};

// Makes the images of `sheets` test sheets for the engine's current job;
// false with the reason when the engine holds no job. Repeated sheets carry
// the first one's pages, which the engine makes once: their images are made
// once and counted for every sheet.
bool MakePages(const sim::SimulatedDevice& device, std::size_t sheets, bool repeated, PageMaking& making,
               std::string& error);

}  // namespace j82bench
