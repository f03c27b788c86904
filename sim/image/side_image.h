#pragma once

// The data of one image as the engine hands it over: its bytes in order and
// the segments they fall into (restart segments; else one segment).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "sim/feeder/side_content.h"
#include "sim/image/image_job.h"

namespace sim {

struct ImageSegment {
    std::size_t end = 0;      // byte offset behind the segment's last byte
    std::uint32_t lines = 0;  // image lines the segment carries
};

struct SideImage {
    std::vector<std::uint8_t> bytes;
    std::vector<ImageSegment> segments;  // never empty; the last ends at bytes.size()
    std::uint32_t widthPixels = 0;
    std::uint32_t lines = 0;
};

// Raw lines 0 ... lines-1 of the content; segments of `segmentLines` lines
// when it is not 0.
SideImage RawSideImage(const SideContent& content, const LineFormat& format, std::uint32_t lines,
                       std::uint32_t segmentLines);

// Raw lines of both sides in one stream: `blockLines` lines of the front,
// then as many of the back, and so on.
SideImage InterleavedSideImage(const SideContent& front, const SideContent& back, const LineFormat& format,
                               std::uint32_t lines, std::uint32_t blockLines);

}  // namespace sim
