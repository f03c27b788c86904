/*
 * Makes the sense records for rejected commands and encodes any record into either of the two
 * reply layouts. Both encoders fill a zeroed array of full size and cut it to the allocation
 * length last, so field offsets do not depend on how much the host asked for.
 */
#include "sim/engine/sense_data.h"

#include <algorithm>
#include <array>

#include "sim/engine/big_endian.h"

namespace sim {

namespace {

// The incorrect-length bit shares the byte with the key: a blank page, key 3 with the bit set,
// gives 0x23.
std::uint8_t KeyByte(const SenseData& sense)
{
    return static_cast<std::uint8_t>((sense.senseKey & 0x0F) | (sense.incorrectLength ? 0x20 : 0x00));
}

// The smaller size wins: 0 gives an empty vector, and 100 on a 32-byte reply gives 32 bytes.
std::vector<std::uint8_t> Cut(std::span<const std::uint8_t> reply, std::size_t allocationLength)
{
    const std::size_t n = std::min(reply.size(), allocationLength);
    return std::vector<std::uint8_t>(reply.begin(), reply.begin() + static_cast<std::ptrdiff_t>(n));
}

SenseData IllegalRequest(std::uint8_t asc)
{
    SenseData s;
    s.senseKey = kSenseIllegalRequest;
    s.asc = asc;
    return s;
}

}  // namespace

SenseData NoSense() { return SenseData{}; }
SenseData InvalidOpcodeSense() { return IllegalRequest(0x20); }
SenseData InvalidCdbFieldSense() { return IllegalRequest(0x24); }
SenseData InvalidParameterListLengthSense() { return IllegalRequest(0x1A); }
SenseData InvalidParameterListFieldSense() { return IllegalRequest(0x26); }

std::vector<std::uint8_t> EncodeClassicSense(const SenseData& sense, std::size_t allocationLength)
{
    std::array<std::uint8_t, kClassicSenseSize> reply{};
    reply[0] = sense.responseCode;
    reply[2] = KeyByte(sense);
    StoreBE32(reply, 3, sense.information);
    // Counts the bytes after this one, 32 - 8 = 24, and stays 24 when the reply is cut.
    reply[7] = kClassicSenseSize - 8;
    reply[12] = sense.asc;
    reply[13] = sense.ascq;
    StoreBE32(reply, 18, sense.additionalSense);
    StoreBE24(reply, 22, sense.pageValue1);
    StoreBE24(reply, 25, sense.pageValue2);
    StoreBE32(reply, 28, sense.pageValue3);
    return Cut(reply, allocationLength);
}

std::vector<std::uint8_t> EncodeSecondGenerationSense(const SenseData& sense, std::size_t allocationLength)
{
    std::array<std::uint8_t, kSecondGenerationSenseSize> reply{};
    // The length leaves out its own 4-byte header and fits one byte, so bytes 0 to 2 stay zero.
    reply[3] = kSecondGenerationSenseSize - 4;
    reply[4] = sense.responseCode;
    reply[5] = KeyByte(sense);
    reply[7] = sense.asc;
    reply[8] = sense.ascq;
    StoreBE32(reply, 9, sense.information);
    StoreBE32(reply, 19, sense.pageValue1);
    StoreBE32(reply, 23, sense.pageValue2);
    StoreBE32(reply, 27, sense.pageValue3);
    StoreBE32(reply, 33, sense.additionalSense);
    return Cut(reply, allocationLength);
}

}  // namespace sim
