#pragma once

// A small reader of the TIFF structure inside an Exif segment: byte order,
// IFD0 and its entries, and the ASCII values they point to.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace j82test {

struct IfdEntry {
    std::uint16_t tag = 0;
    std::uint16_t type = 0;
    std::uint32_t count = 0;
    std::uint32_t value = 0;  // the value offset (or the value itself when it fits)
    size_t position = 0;      // of the entry, from the TIFF header
};

struct TiffIfd0 {
    bool ok = false;
    std::string error;
    bool bigEndian = false;
    std::vector<IfdEntry> entries;
    std::uint32_t nextIfd = 0;
};

// The TIFF structure starting at tiff[0] ("MM" or "II").
TiffIfd0 ReadIfd0(const std::uint8_t* tiff, size_t size);

// The entry with the tag, if any.
std::optional<IfdEntry> FindEntry(const TiffIfd0& ifd, std::uint16_t tag);

// The bytes of an ASCII entry's value, read from its value offset: the text
// up to its terminating zero; nullopt when the value runs past the data or
// its last byte is not zero.
std::optional<std::string> AsciiByOffset(const std::uint8_t* tiff, size_t size, const IfdEntry& entry);

// An Exif segment ("Exif" 00 00 then TIFF): its IFD0 read back, with the
// strings of Make and Model (nullopt when an entry is missing or broken).
struct ExifStrings {
    TiffIfd0 ifd;
    std::optional<std::string> make;
    std::optional<std::string> model;
};
ExifStrings ReadExifStrings(const std::uint8_t* segment, size_t size);

}  // namespace j82test
