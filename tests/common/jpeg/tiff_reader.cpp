/*
 * Reads the first directory of a TIFF structure held in memory and, for an Exif segment, the two
 * strings its Make and Model entries point to. ReadExifStrings strips the identifier, ReadIfd0
 * checks the bounds and collects the entries, and FindEntry and AsciiByOffset then resolve single
 * values. Offsets count from the TIFF header, so the same base pointer and size must be passed
 * throughout.
 */
#include "tests/common/jpeg/tiff_reader.h"

#include <cstring>

namespace j82test {

namespace {

std::uint16_t Read16(const std::uint8_t* p, bool bigEndian)
{
    return bigEndian ? static_cast<std::uint16_t>((p[0] << 8) | p[1]) : static_cast<std::uint16_t>((p[1] << 8) | p[0]);
}

std::uint32_t Read32(const std::uint8_t* p, bool bigEndian)
{
    return bigEndian ? (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3]
                     : (std::uint32_t{p[3]} << 24) | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[1]} << 8) | p[0];
}

}  // namespace

TiffIfd0 ReadIfd0(const std::uint8_t* tiff, size_t size)
{
    TiffIfd0 ifd;
    if (size < 8) {
        ifd.error = "TIFF header cut off";
        return ifd;
    }
    if (tiff[0] == 'M' && tiff[1] == 'M') {
        ifd.bigEndian = true;
    } else if (tiff[0] == 'I' && tiff[1] == 'I') {
        ifd.bigEndian = false;
    } else {
        ifd.error = "unknown byte order";
        return ifd;
    }
    if (Read16(tiff + 2, ifd.bigEndian) != 42) {
        ifd.error = "no TIFF magic";
        return ifd;
    }
    const std::uint32_t at = Read32(tiff + 4, ifd.bigEndian);
    // Comparing at with size first keeps the unsigned subtraction from wrapping. Two bytes are
    // needed for the entry count.
    if (at > size || size - at < 2) {
        ifd.error = "IFD0 outside the data";
        return ifd;
    }
    const std::uint16_t count = Read16(tiff + at, ifd.bigEndian);
    // Entries take 12 bytes each, followed by the 4-byte offset of the next IFD. With size 26, at
    // 8 and one entry, 16 bytes remain: 12 for the entry and exactly 4 for the offset.
    if ((size - at - 2) / 12 < count || size - at - 2 - size_t{count} * 12 < 4) {
        ifd.error = "IFD0 cut off";
        return ifd;
    }
    for (std::uint16_t i = 0; i < count; ++i) {
        const size_t p = at + 2 + size_t{i} * 12;
        IfdEntry e;
        e.tag = Read16(tiff + p, ifd.bigEndian);
        e.type = Read16(tiff + p + 2, ifd.bigEndian);
        e.count = Read32(tiff + p + 4, ifd.bigEndian);
        // Read as 32 bits whatever the type, so a big-endian SHORT of 1 stored in place appears as
        // 0x00010000.
        e.value = Read32(tiff + p + 8, ifd.bigEndian);
        e.position = p;
        ifd.entries.push_back(e);
    }
    ifd.nextIfd = Read32(tiff + at + 2 + size_t{count} * 12, ifd.bigEndian);
    ifd.ok = true;
    return ifd;
}

// With duplicate tags, the first entry wins.
std::optional<IfdEntry> FindEntry(const TiffIfd0& ifd, std::uint16_t tag)
{
    for (const IfdEntry& e : ifd.entries) {
        if (e.tag == tag) return e;
    }
    return std::nullopt;
}

std::optional<std::string> AsciiByOffset(const std::uint8_t* tiff, size_t size, const IfdEntry& entry)
{
    if (entry.type != 2 || entry.count == 0 || entry.value > size || size - entry.value < entry.count)
        return std::nullopt;
    const std::uint8_t* text = tiff + entry.value;
    // A zero in the last byte guarantees that strlen stops inside the value; an earlier zero
    // shortens the text.
    if (text[entry.count - 1] != 0) return std::nullopt;
    return std::string(reinterpret_cast<const char*>(text), std::strlen(reinterpret_cast<const char*>(text)));
}

ExifStrings ReadExifStrings(const std::uint8_t* segment, size_t size)
{
    ExifStrings strings;
    if (size < 6 || std::memcmp(segment, "Exif\0\0", 6) != 0) {
        strings.ifd.error = "no Exif identifier";
        return strings;
    }
    const std::uint8_t* tiff = segment + 6;
    const size_t tiffSize = size - 6;
    strings.ifd = ReadIfd0(tiff, tiffSize);
    // After a failed read, both strings stay nullopt and ifd.error tells why.
    if (!strings.ifd.ok) return strings;
    if (auto make = FindEntry(strings.ifd, 0x010F)) strings.make = AsciiByOffset(tiff, tiffSize, *make);
    if (auto model = FindEntry(strings.ifd, 0x0110)) strings.model = AsciiByOffset(tiff, tiffSize, *model);
    return strings;
}

}  // namespace j82test
