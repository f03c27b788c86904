#pragma once

// The sizes of the background raster and the window of the one-line scan
// that reads it on engines that do not report their background.
#include "driver/device/engine_inquiry_data.h"
#include "driver/device/window_descriptor.h"
#include "platform/windows.h"

// One line over the feeder's full width at the window's XRes: the pixels
// (ADFMaxWidth x XRes / 300, rounded down to a multiple of 8) as bytes,
// times 3 for colour, (pixels + 7) / 8 for line art.
DWORD BackgroundLineBytes(const WindowDescriptor& window, const EngineInquiryData& inquiry);

// The raster the driver scans itself: a front and a back line.
DWORD ScannedBackgroundSize(const WindowDescriptor& window, const EngineInquiryData& inquiry);

// The raster the engine reports: one window line, two for a duplex window.
DWORD EngineBackgroundSize(const WindowDescriptor& window);

// The window of the background scan, from a copy of the current window:
// the feeder's full width (ADFMaxWidth x 4, 1/1200 inch) from the origin,
// one line of lineBytes bytes, no background lines, one page, double-feed
// action none, duplex and neither continuous nor back only, the
// fixed-length mark clear.
WindowDescriptor BackgroundScanWindow(const WindowDescriptor& current, const EngineInquiryData& inquiry,
                                      DWORD lineBytes);
