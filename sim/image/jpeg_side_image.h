#pragma once

// A side compressed with libjpeg-turbo exactly as the window asks: the
// driver's quantisation tables (taken as they are, natural order), the
// standard Huffman tables, component ids 1, 2, 3 (one component for grey),
// and the window's sampling (4:2:0, 4:2:2, 4:4:4 or grey).
//
// ScanData is what an engine that leaves the framing to the driver sends:
// the entropy-coded data only, without the header the driver writes and
// without the EOI it appends. WholeStream is a complete JFIF stream with the
// engine's Exif APP1 segment (engine_exif.h), ending with EOI.
//
// With restart segments the image is coded in restart intervals of
// ImageJob::segmentLines lines (rounded up to whole MCU rows). The RST
// markers themselves are not sent: the engine reports each boundary and the
// driver writes the marker; each segment of the result ends at a boundary.
#include <optional>

#include "sim/feeder/side_content.h"
#include "sim/image/engine_exif.h"
#include "sim/image/image_job.h"
#include "sim/image/side_image.h"

namespace sim {

enum class JpegFraming : std::uint8_t { ScanData, WholeStream };

// Lines of one MCU row in the sampling.
std::uint32_t McuRowLines(JpegSampling sampling);

// nullopt when libjpeg refuses the image (a width or height beyond 65500).
std::optional<SideImage> JpegSideImage(const SideContent& content, const ImageJob& job, std::uint32_t lines,
                                       bool restartSegments, JpegFraming framing, const ExifVariant& exif);

}  // namespace sim
