#pragma once

// Engines that frame their JPEG data themselves write their own Exif APP1
// segment. The driver rewrites its Make and Model strings in the first chunk
// of every such image; the chunk needs room for the strings to grow:
// kEngineExifFirstChunkMinimum bytes of buffer, of which the reader fills at
// most EngineExifFirstReadSize.
//
// The patch, on the bytes read:
//  1. The first "Exif" in the data; the APP1 length is the big-endian 16-bit
//     value just before it. The TIFF header starts 6 bytes after "Exif"
//     ("MM" first: big-endian, else little-endian); IFD0 is taken to start 8
//     bytes into the TIFF header.
//  2. The tail (the rest of the stream behind the Exif data) starts at the
//     first 0xFF byte at or after IFD0's start.
//  3. Between IFD0's start and the tail: the first entry head (tag, type) of
//     Make (010F, ASCII) and of Model (0110, ASCII) in the stream's byte
//     order, with the count and value offset that follow each.
//  4. With M4 and D4 the room of make and model (EngineExifStringRoom), the
//     growth G is, for each string whose room exceeds its entry's count, the
//     room, plus 12 when the entry is missing.
//  5. G > 0: the tail moves G bytes on, the APP1 length grows by G, and the
//     G bytes opened at the old tail are zeroed.
//  6. A string that fits its entry's count overwrites the value in place (at
//     the TIFF header + value offset); the count stays. A string that does
//     not fit goes to the old tail (the model M4 bytes further when the make
//     went there too) and its entry gets count = length + 1 and the new value
//     offset, in the stream's byte order. A missing entry gets no entry and
//     no string; its share of G stays zero bytes inside APP1.
//
// The patch reads only the data read (dataSize) and writes only inside the
// buffer (capacity). Whenever a step would leave those bounds (no "Exif", no
// room for the APP1 length, a TIFF header or an entry cut off by the end of
// the data, no tail, a value offset outside the data, growth beyond the
// buffer or beyond the 16-bit APP1 length) the whole patch is skipped and the
// chunk stays exactly as read.
#include <cstddef>
#include <string>

#include "platform/windows.h"

constexpr size_t kEngineExifFirstChunkMinimum = 1536;
constexpr size_t kEngineExifReadBudget = 1512;
constexpr size_t kEngineJpegReadUnit = 64;

// The room a string and its terminating zero may take: length + 4, rounded
// down to a multiple of 4.
constexpr size_t EngineExifStringRoom(size_t length) { return (length + 4) & ~static_cast<size_t>(3); }

// The bytes to read for an engine-framed first chunk:
// (1512 - make room - model room) rounded down to a multiple of 64, so that
// the patched chunk (at most the read plus both rooms plus two entries)
// stays within 1536 bytes. 0 when the strings leave no room.
size_t EngineExifFirstReadSize(const std::string& make, const std::string& model);

struct EngineExifPatch {
    bool patched = false;  // false: skipped, the chunk is as it was read
    size_t size = 0;       // the chunk's bytes after the patch: dataSize + G
};

EngineExifPatch PatchEngineExif(BYTE* chunk, size_t dataSize, size_t capacity, const std::string& make,
                                const std::string& model);
