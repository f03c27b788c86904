#pragma once

// A side printed from a PNM image file: P4 (bitmap, 1 = black), P5 (grey) or
// P6 (colour), 8 bits per sample (maxval 255 or less, scaled to 255). The
// image is taken at the window's resolution, pixel for pixel from the top
// left corner; what lies outside it is white. Grey windows get the luminance
// of colour images, line art windows a threshold at half intensity.
#include <memory>
#include <span>
#include <string>

#include "sim/feeder/side_content.h"

namespace sim {

// The content of the file's bytes, or null when they are no image of the
// three kinds (or announce more pixels than they hold).
std::shared_ptr<const SideContent> PnmContentFromBytes(std::span<const std::uint8_t> bytes);
// The same from a file on the host's file system.
std::shared_ptr<const SideContent> PnmContentFromFile(const std::string& hostPath);

}  // namespace sim
