#pragma once

// The Exif segment that the driver puts into the APP1 segment of every JPEG
// header it writes: a big-endian TIFF structure whose IFD0 holds two ASCII
// entries, Make and Model. With a = make length + 1 and b = model length + 1,
// each rounded up to a multiple of 4 as pa and pb:
//
//   offset   size  content
//   0        6     "Exif", 00, 00
//   6        8     TIFF header: "MM", 00 2A, IFD0 offset 00 00 00 08
//   14       2     IFD0 entry count: 00 02
//   16       12    tag 01 0F (Make), type 00 02 (ASCII), count a, value offset 38
//   28       12    tag 01 10 (Model), type 00 02, count b, value offset 38 + pa
//   40       4     next IFD offset: 0
//   44       pa    make and its terminating zero, zero-filled to pa
//   44 + pa  pb    model and its terminating zero, zero-filled to pb
//
// Every number is big-endian; value offsets count from the TIFF header
// (segment byte 6). The strings are always stored by offset, also when one
// would fit into the entry's four value bytes.
#include <cstddef>
#include <string>
#include <vector>

#include "platform/windows.h"

constexpr size_t kExifIdentifierBytes = 6;  // "Exif", 00, 00
constexpr size_t kTiffHeaderBytes = 8;      // byte order, 42, IFD0 offset
constexpr size_t kIfdEntryCountBytes = 2;
constexpr size_t kIfdEntryBytes = 12;  // tag 2, type 2, count 4, value offset 4
constexpr size_t kIfdNextOffsetBytes = 4;
constexpr WORD kExifEntryCount = 2;
constexpr size_t kExifFixedBytes = kExifIdentifierBytes + kTiffHeaderBytes + kIfdEntryCountBytes +
                                   kExifEntryCount * kIfdEntryBytes + kIfdNextOffsetBytes;
static_assert(kExifFixedBytes == 44, "the Exif segment's fixed part is 44 bytes");

constexpr WORD kTiffTagMake = 0x010F;
constexpr WORD kTiffTagModel = 0x0110;
constexpr WORD kTiffTypeAscii = 2;

// The largest segment an APP1 segment can carry: its 16-bit length counts
// itself (2 bytes) and the segment.
constexpr size_t kLargestApp1Payload = 0xFFFF - 2;

struct ExifSegment {
    WORD entryCount = 0;          // 2
    std::vector<BYTE> data;       // the segment, `totalLength` bytes
    size_t totalLength = 0;       // 44 + pa + pb
    size_t stringAreaLength = 0;  // pa + pb
};

// The bytes a string and its terminating zero take in the segment: its
// length + 1, rounded up to a multiple of 4.
constexpr size_t ExifStringArea(size_t length) { return (length + 1 + 3) & ~static_cast<size_t>(3); }

// The segment for the two strings. Strings too long for one APP1 segment give
// an empty segment (no data, all lengths 0).
ExifSegment BuildExifSegment(const std::string& make, const std::string& model);
