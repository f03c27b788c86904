#pragma once

// Walks the marker segments of a JPEG header: SOI, then segments with their
// 16-bit big-endian lengths, up to and including SOS.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/common/jpeg/libjpeg_codec.h"

namespace j82test {

struct Segment {
    std::uint8_t marker = 0;  // the byte after FF
    size_t offset = 0;        // of the FF
    size_t length = 0;        // the whole segment, marker included
    size_t payload = 0;       // offset of the first byte after the length field
};

struct SegmentWalk {
    bool ok = false;
    std::string error;
    std::vector<Segment> segments;  // SOI first, SOS last when ok
    size_t end = 0;                 // first byte after SOS
};

// Segments of data[0, size). ok when it starts with SOI, every length lies
// inside the data, and an SOS is reached.
SegmentWalk WalkSegments(const std::uint8_t* data, size_t size);

// The entropy-coded data of a complete stream: from the end of its SOS
// segment up to (not including) its final EOI. Empty when the stream does
// not end with EOI.
Bytes EntropyCodedData(const Bytes& stream);

std::uint16_t ReadBE16(const std::uint8_t* p);
std::uint32_t ReadBE32(const std::uint8_t* p);

}  // namespace j82test
