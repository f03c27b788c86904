#pragma once

// Engine-framed JPEG data for the Exif patch tests: an Exif APP1 segment as
// an engine writes it, in either byte order, with Make and Model entries
// that are present or missing and hold strings of any length.
#include <cstdint>
#include <optional>
#include <string>

#include "tests/common/jpeg/libjpeg_codec.h"

namespace j82test {

struct EngineExifOptions {
    bool bigEndian = true;
    std::optional<std::string> make = std::string("AB");  // nullopt: no Make entry
    std::optional<std::string> model = std::string("X");  // nullopt: no Model entry
    // Declared counts beyond the string and its zero (room the engine left).
    std::uint32_t makeSpare = 0;
    std::uint32_t modelSpare = 0;
};

// The APP1 payload: "Exif" 00 00, the TIFF header, IFD0 with an Orientation
// entry (SHORT, value 1), the Make and Model entries asked for and an
// XResolution entry (RATIONAL), no next IFD, then the values.
Bytes BuildEngineExif(const EngineExifOptions& options);

// SOI, the APP1 segment with the payload, then `tail` (the rest of the
// stream, which must start with a marker).
Bytes EngineStreamStart(const Bytes& app1Payload, const Bytes& tail);

// A tail as the next segments of a stream: a DQT segment and some data.
Bytes SampleTail();

}  // namespace j82test
