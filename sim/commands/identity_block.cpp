/*
 * Turns a model profile into the identity reply of either generation. Both builders start from a
 * zeroed block of fixed size and write fields at fixed offsets, so whatever they do not set reads
 * as zero. They share the helpers for text, flag bits and resolutions, but the same profile value
 * often has another offset or bit in each layout.
 */
#include "sim/commands/identity_block.h"

#include <algorithm>
#include <span>
#include <string>

#include "sim/engine/big_endian.h"

namespace sim {

namespace {

// Fills the whole field: short text is padded with spaces and long text is cut, with no
// terminator. "ABC" in a width of 8 becomes ABC and five spaces.
void PutText(std::span<std::uint8_t> buf, std::size_t offset, const std::string& text, std::size_t width)
{
    for (std::size_t i = 0; i < width && offset + i < buf.size(); ++i) {
        buf[offset + i] = i < text.size() ? static_cast<std::uint8_t>(text[i]) : ' ';
    }
}

std::uint8_t Bit(bool on, int bit) { return on ? static_cast<std::uint8_t>(1u << bit) : 0; }

// Drops the remainder: 600 gives 6 and 250 gives 2. Above 25599 the quotient no longer fits in the
// byte.
std::uint8_t Hundreds(std::uint16_t dpi) { return static_cast<std::uint8_t>(dpi / 100); }

constexpr std::size_t kVendorOffset = 128;
constexpr std::size_t kProductOffset = 136;
constexpr std::size_t kRevisionOffset = 152;
constexpr std::size_t kHalftoneOffset = 156;
constexpr std::size_t kHalftoneIndexes = 10;
constexpr std::size_t kErrorDiffusionOffset = 167;
// Ties the offsets to the field widths, so moving one string or table without the others fails to
// compile.
static_assert(kProductOffset == kVendorOffset + 8 && kRevisionOffset == kProductOffset + 16 &&
              kHalftoneOffset == kRevisionOffset + 4 &&
              kErrorDiffusionOffset == kHalftoneOffset + 1 + kHalftoneIndexes &&
              kSecondGenerationIdentitySize == kErrorDiffusionOffset + 1);

}  // namespace

std::vector<std::uint8_t> SecondGenerationIdentity(const ModelProfile& p)
{
    std::vector<std::uint8_t> r(kSecondGenerationIdentitySize, 0);
    // A length set in the profile replaces the block's own 168, both in the header and in the size
    // of the reply returned.
    const std::uint16_t announced =
        p.identityReplyLength != 0 ? p.identityReplyLength : static_cast<std::uint16_t>(kSecondGenerationIdentitySize);
    StoreBE16(r, 3, announced);
    r[5] = p.peripheralType;
    StoreBE16(r, 8, kVendorOffset);
    StoreBE16(r, 10, kProductOffset);
    StoreBE16(r, 12, kRevisionOffset);
    StoreBE16(r, 19, p.flatbedMaxWidth);
    StoreBE16(r, 22, p.flatbedMaxLength);
    StoreBE16(r, 25, p.adfMaxWidth);
    StoreBE16(r, 28, p.adfMaxLength);
    StoreBE16(r, 31, p.transparencyMaxWidth);
    StoreBE16(r, 34, p.transparencyMaxLength);
    // A 24-bit big-endian value, high byte first: 0x012345 is stored as 01, 23, 45. Higher bits
    // are lost.
    r[48] = static_cast<std::uint8_t>(p.adfHardMaxLength >> 16);
    StoreBE16(r, 49, static_cast<std::uint16_t>(p.adfHardMaxLength));
    r[55] = 0x01;  // sheet feeder: the maximum resolution is the one at 60
    StoreBE16(r, 58, p.opticalResolution);
    StoreBE16(r, 60, p.maximumResolution);
    StoreBE16(r, 62, p.maximumResolution);
    StoreBE16(r, 66, kHalftoneOffset);
    StoreBE16(r, 68, kErrorDiffusionOffset);
    // The order of the pixel bounds differs from the classic block, so the two lists cannot be
    // copied from each other.
    r[70] = p.lineartPixelBound;
    r[71] = p.grayPixelBound;
    r[72] = p.colorPixelBound;
    r[73] = p.halftonePixelBound;
    r[74] = p.gray4PixelBound;
    r[75] = p.errorDiffusionPixelBound;
    r[76] = p.buttonCount;
    r[88] = Bit(p.engineKeepsWindow, 3);
    r[89] = Bit(p.powerOffTimer, 6);
    r[90] = Bit(p.doubleFeedButtons, 1);
    r[96] = static_cast<std::uint8_t>(Bit(p.lcd, 4) | Bit(p.engineFramedJpeg, 0));
    r[97] = static_cast<std::uint8_t>(Bit(p.ultrasonicControl, 0) | Bit(p.imprinter, 2));
    std::copy(p.backgroundReference.begin(), p.backgroundReference.end(), r.begin() + 103);
    r[120] = Bit(p.trayHeight, 3);
    PutText(r, kVendorOffset, p.vendorIdent, 8);
    PutText(r, kProductOffset, p.productIdent, 16);
    PutText(r, kRevisionOffset, p.productRevision, 4);
    // Capped at ten so that the indexes end at byte 166, just before the error-diffusion count.
    // The stored count is the capped one.
    const std::size_t patterns = std::min(p.halftonePatterns.size(), kHalftoneIndexes);
    r[kHalftoneOffset] = static_cast<std::uint8_t>(patterns);
    std::copy_n(p.halftonePatterns.begin(), patterns, r.begin() + kHalftoneOffset + 1);
    r[kErrorDiffusionOffset] = p.errorDiffusionCount;
    // Must come last, because the writes above need all 168 bytes. A shorter announced length cuts
    // the tail, a longer one adds zeros.
    r.resize(announced, 0);
    return r;
}

std::vector<std::uint8_t> ClassicIdentity(const ModelProfile& p)
{
    std::vector<std::uint8_t> r(kClassicIdentitySize, 0);
    r[0] = p.peripheralType;
    // Counts only the bytes after this one: 159 - 5 = 154.
    r[4] = static_cast<std::uint8_t>(kClassicIdentitySize - 5);
    PutText(r, 8, p.vendorIdent, 8);
    PutText(r, 16, p.productIdent, 16);
    PutText(r, 32, p.productRevision, 4);
    r[37] = Hundreds(p.opticalResolution);
    r[38] = Hundreds(p.maximumResolution);
    for (std::size_t offset : {40u, 42u, 44u, 46u}) StoreBE16(r, offset, p.maximumResolution);
    r[50] = Bit(p.engineKeepsWindow, 1);
    r[51] = Bit(p.buttonCount > 0, 2);  // the engine reports button events
    r[54] = p.colorPixelBound;
    r[55] = p.grayPixelBound;
    r[56] = p.gray4PixelBound;
    r[57] = p.lineartPixelBound;
    r[58] = p.halftonePixelBound;
    r[59] = p.errorDiffusionPixelBound;
    r[60] = 3;  // channels per pixel
    r[61] = 8;  // bits per channel
    r[62] = 0x01;
    // At most ten indexes, in bytes 65 to 74, which keeps them clear of the sizes from 77 on.
    const std::size_t patterns = std::min<std::size_t>(p.halftonePatterns.size(), 10);
    r[63] = static_cast<std::uint8_t>(patterns);
    r[64] = p.errorDiffusionCount;
    std::copy_n(p.halftonePatterns.begin(), patterns, r.begin() + 65);
    StoreBE16(r, 77, p.transparencyMaxWidth);
    StoreBE16(r, 79, p.transparencyMaxLength);
    StoreBE16(r, 81, p.flatbedMaxWidth);
    StoreBE16(r, 83, p.flatbedMaxLength);
    StoreBE16(r, 85, p.adfMaxWidth);
    StoreBE16(r, 87, p.adfMaxLength);
    // Hundreds of dpi again, but in a 16-bit field: 600 is stored as 0, 6.
    StoreBE16(r, 89, Hundreds(p.opticalResolution));
    r[92] = p.buttonCount;
    r[95] = Bit(p.engineBackgroundRaster, 1);
    r[130] = static_cast<std::uint8_t>(p.adfHardMaxLength >> 16);
    StoreBE16(r, 131, static_cast<std::uint16_t>(p.adfHardMaxLength));
    r[133] = Bit(p.doubleFeedButtons, 7);
    // One profile flag sets two bits, so the byte is either 0x05 or 0.
    r[149] = static_cast<std::uint8_t>(Bit(p.powerOffTimer, 0) | Bit(p.powerOffTimer, 2));
    r[156] = Bit(p.imprinter, 3);
    return r;
}

}  // namespace sim
