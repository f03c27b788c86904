#pragma once

// The background averages: per side, what the sensor sees without paper,
// as one mean per colour channel (red, green, blue; gray windows use the
// first alone). The trailing-background detection compares image lines
// with them.
#include <array>
#include <span>

#include "driver/device/window_descriptor.h"
#include "platform/windows.h"

struct BackgroundAverages {
    std::array<BYTE, 3> front{};
    std::array<BYTE, 3> back{};
    bool operator==(const BackgroundAverages&) const = default;
};

// The averages of a background raster: the front line, followed for duplex
// by the back line, each half the raster. A colour line holds interleaved
// pixels (one byte per channel); each channel's mean is taken over the
// line's whole pixels. A gray line's mean is taken over all its bytes. A side
// whose line holds no whole pixel keeps 0. Each mean is kept as its low
// eight bits.
BackgroundAverages ComputeBackgroundAverages(const WindowDescriptor& window, std::span<const BYTE> raster, bool duplex);
