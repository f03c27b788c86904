#pragma once

// Filling a page to its requested length with background: the byte every
// fill byte takes, from the side's background line.
#include <span>

#include "driver/device/window_descriptor.h"
#include "platform/windows.h"

struct BackgroundFillSource {
    // The cached background raster: the front line, then the back line.
    std::span<const BYTE> raster;
    // The raster holds one side's line only (the engine's raster of a
    // simplex window); both sides then fill from it.
    bool singleLine = false;
    bool backSide = false;
    DWORD bytesPerLine = 0;
};

// Line art (ImageComp below 2): 0xFF when the source line's bytes hold at
// least bytesPerLine / 2 set bits, else 0x00. Gray and colour: the mean of
// the source line's bytes. The source line is the side's half of the
// raster, at most bytesPerLine bytes of it; without any, the fill byte is 0.
BYTE BackgroundFillByte(const WindowDescriptor& window, const BackgroundFillSource& source);
