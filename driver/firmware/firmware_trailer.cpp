/*
 * Adds up a firmware image's bytes and packs the sum with the image's leading bytes into a
 * fixed-size array.
 */
#include "driver/firmware/firmware_trailer.h"

#include <cstdint>

std::optional<FirmwareTrailer> FirmwareTrailerOf(std::span<const BYTE> image)
{
    if (image.size() < 8) return std::nullopt;
    std::uint32_t sum = 0;
    for (BYTE b : image) sum += b;
    FirmwareTrailer trailer{};
    // A sum of 0x00012345 is stored as 45 23 01 00.
    trailer[0] = static_cast<BYTE>(sum & 0xFF);
    trailer[1] = static_cast<BYTE>((sum >> 8) & 0xFF);
    trailer[2] = static_cast<BYTE>((sum >> 16) & 0xFF);
    trailer[3] = static_cast<BYTE>((sum >> 24) & 0xFF);
    for (std::size_t i = 0; i < 4; ++i) trailer[4 + i] = image[i];
    trailer[8] = image[4];
    trailer[9] = image[5];
    return trailer;
}
