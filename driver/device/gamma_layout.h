#pragma once

// The shapes the scanner's tone data take in a parameter set: three gamma
// tables (red, green, blue) of 512 bytes each and a 3x3 colour matrix of
// nine twelve-bit coefficients.
//
// A gamma table holds one entry per input 0 ... 255. With one-byte entries
// entry i is byte i and bytes 256 ... 511 carry nothing; with two-byte
// entries entry i is bytes 2i and 2i+1, high byte first: the high byte is
// always 0x00 and the low byte carries the value.
#include <array>
#include <cstddef>

#include "platform/windows.h"

constexpr std::size_t kGammaTableBytes = 512;
constexpr std::size_t kGammaEntries = 256;
constexpr std::size_t kGammaChannels = 3;
constexpr std::size_t kMatrixCoefficients = 9;

using GammaTable = std::array<BYTE, kGammaTableBytes>;
// Indexed by channel: 0 red, 1 green, 2 blue.
using GammaTables = std::array<GammaTable, kGammaChannels>;
// In the order of the settings text, row by row.
using ColourMatrix = std::array<WORD, kMatrixCoefficients>;

static_assert(sizeof(GammaTable) == 512, "a gamma table is 512 bytes");
static_assert(sizeof(GammaTables) == 3 * 512, "a set carries three gamma tables");
static_assert(sizeof(ColourMatrix) == 18, "the colour matrix is nine 16-bit values");

enum class GammaEntryWidth {
    OneByte,
    TwoByte,
};

// The engine takes two-byte entries unless its identity block's
// ASICShadingTableType is 0x80 or 0x81.
constexpr bool IsTwoByteGammaEngine(BYTE asicShadingTableType)
{
    return asicShadingTableType != 0x80 && asicShadingTableType != 0x81;
}

constexpr GammaEntryWidth GammaEntryWidthOf(bool twoByte)
{
    return twoByte ? GammaEntryWidth::TwoByte : GammaEntryWidth::OneByte;
}

// The number of table bytes sent to the engine per channel.
constexpr DWORD GammaTableSize(GammaEntryWidth width) { return width == GammaEntryWidth::TwoByte ? 512u : 256u; }

// Byte offset of entry i's value byte.
constexpr std::size_t GammaValueOffset(GammaEntryWidth width, std::size_t entry)
{
    return width == GammaEntryWidth::TwoByte ? 2 * entry + 1 : entry;
}
