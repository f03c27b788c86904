#pragma once

// The sense data of the image engine's conditions. The end of an image, a
// restart boundary and a blank page carry the bytes the read delivered in
// the information field, the image width in pixels as page value 1, the
// image lines as page value 2 (at a restart boundary: the lines of the
// segment just ended; at the end of a restart-segmented image: the lines of
// its last segment) and the image's bytes as page value 3.
#include <cstdint>

#include "sim/engine/sense_data.h"

namespace sim {

constexpr std::uint8_t kAscScanner = 0x80;
constexpr std::uint8_t kAscqJammed = 0x01;
constexpr std::uint8_t kAscqNoDocument = 0x03;
constexpr std::uint8_t kAscqEndOfImage = 0x04;
constexpr std::uint8_t kAscqDoubleFeed = 0x05;
constexpr std::uint8_t kAscqMisfeed = 0x1D;
constexpr std::uint8_t kAscqBlankPage = 0x21;
constexpr std::uint8_t kAscqRestartBoundary = 0x22;

struct ImageCondition {
    std::uint32_t delivered = 0;
    std::uint32_t widthPixels = 0;
    std::uint32_t lines = 0;
    std::uint32_t imageBytes = 0;
};

// A short transfer: incorrect length, no sense key.
SenseData EndOfImageSense(const ImageCondition& condition);
SenseData RestartBoundarySense(const ImageCondition& condition);
// Medium error with the incorrect-length bit.
SenseData BlankPageSense(const ImageCondition& condition);
// Medium error, ASC 0x80 and the given qualifier (jam, double feed, misfeed).
SenseData FeederSense(std::uint8_t ascq);
// Not ready, ASC 0x80 / ASCQ 0x03.
SenseData NoDocumentSense();
// Illegal request, ASC 0x2C: an image read without a window or a scan.
SenseData ScanSequenceSense();

}  // namespace sim
