#pragma once

// Line art that the scanner sent as grey, turned into the 1-bit image the
// chunk's metadata asks for (ConvertToBWThreshold): a portable bitmap whose
// pixel is black (1) where the grey value is below the threshold.
#include <cstdint>
#include <string>
#include <vector>

namespace j82scan {

// The grey pixels of a JPEG stream (colour is converted to grey); false
// with the reason when it does not decode.
bool DecodeGrayJpeg(const std::vector<std::uint8_t>& stream, std::vector<std::uint8_t>& pixels, int& width, int& height,
                    std::string& error);

// The PBM file (P4) of `width` x `height` grey pixels at the threshold.
std::vector<std::uint8_t> ThresholdToBitmap(const std::vector<std::uint8_t>& pixels, int width, int height,
                                            int threshold);

}  // namespace j82scan
