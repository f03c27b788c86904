#pragma once

// The Firmware request document: where the master image (and, on an engine
// with a second processor, the slave image) lies in the client's block.
//     <Firmware><Master Size="n" Offset="n"/><Slave Size="n" Offset="n"/></Firmware>
// Sizes and offsets are decimal byte counts, read as 64-bit numbers.
#include <cstdint>
#include <optional>

#include "platform/windows.h"

// The largest image one flash transfer carries (behind a 9-byte header and
// a 32-bit length).
inline constexpr std::uint64_t kLargestFirmwareImage = 0xFFFFFFFFull - 9;

struct FirmwareLayout {
    std::uint64_t masterSize = 0;
    std::uint64_t masterOffset = 0;
    std::uint64_t slaveSize = 0;  // 0: no slave image
    std::uint64_t slaveOffset = 0;
};

// The layout, or the log line of the first failure (each one answers
// LLD_ERR_INVALID_VALUE). The Slave element is read only with hasSlave.
struct FirmwareDocumentReading {
    std::optional<FirmwareLayout> layout;
    const char16_t* failure = nullptr;
};
FirmwareDocumentReading ReadFirmwareDocument(const WCHAR* document, bool hasSlave);

// The sizes add up to the block, the images do not overlap, at most one of
// the offsets is not 0, both lie inside the block, and each fits one flash
// transfer. No sum here can overflow.
bool FirmwareLayoutFits(const FirmwareLayout& layout, std::uint64_t blockSize);
