#pragma once

// Frames of the COM connection written and read byte by byte, little-endian,
// for the tests that play one end of a connection themselves.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/com/guid.h"

namespace j82test::frames {

using FrameBytes = std::vector<std::uint8_t>;

// The low `size` bytes of value, lowest first.
void Put(FrameBytes& out, std::uint64_t value, int size);
void PutGuid(FrameBytes& out, const GUID& g);
// The little-endian u32 at `at` (throws std::out_of_range past the end).
std::uint32_t U32At(const FrameBytes& body, size_t at);
// A frame: its length, then the body.
FrameBytes Framed(const FrameBytes& body);

}  // namespace j82test::frames
