#pragma once

// The Exif APP1 segment an engine that frames its own JPEG stream writes
// behind APP0: "Exif" 00 00, a TIFF header in either byte order (IFD0 at
// offset 8), IFD0 with an Orientation entry (SHORT 1) and the Make and Model
// entries the variant has (ASCII; a value of at most four bytes inside the
// entry, as TIFF stores it, else by offset behind the IFD), no next IFD.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sim {

struct ExifVariant {
    bool bigEndian = true;                                    // "MM"; false: "II"
    std::optional<std::string> make = std::string("Stravo");  // nullopt: no Make entry
    std::optional<std::string> model = std::string("J82");    // nullopt: no Model entry
};

// The APP1 payload (what follows the marker and its length).
std::vector<std::uint8_t> EngineExifPayload(const ExifVariant& variant);

}  // namespace sim
