#pragma once

// The standard Huffman tables that every header the driver writes declares:
// luminance DC and AC, chrominance DC and AC. Each is the count of codes of
// each length 1 ... 16 followed by the symbols in code order, as a DHT
// segment carries them.
#include <array>
#include <cstddef>

#include "platform/windows.h"

struct JpegHuffmanTable {
    BYTE tableClass;     // 0 DC, 1 AC
    BYTE tableId;        // 0 luminance, 1 chrominance
    const BYTE* counts;  // 16 entries
    const BYTE* symbols;
    size_t symbolCount;  // the sum of the counts
};

constexpr size_t kHuffmanDcSymbols = 12;
constexpr size_t kHuffmanAcSymbols = 162;

extern const std::array<BYTE, 16> kLuminanceDcCounts;
extern const std::array<BYTE, kHuffmanDcSymbols> kLuminanceDcSymbols;
extern const std::array<BYTE, 16> kLuminanceAcCounts;
extern const std::array<BYTE, kHuffmanAcSymbols> kLuminanceAcSymbols;
extern const std::array<BYTE, 16> kChrominanceDcCounts;
extern const std::array<BYTE, kHuffmanDcSymbols> kChrominanceDcSymbols;
extern const std::array<BYTE, 16> kChrominanceAcCounts;
extern const std::array<BYTE, kHuffmanAcSymbols> kChrominanceAcSymbols;

// The four tables in the order the header writes them: luminance DC,
// luminance AC, chrominance DC, chrominance AC.
const std::array<JpegHuffmanTable, 4>& StandardHuffmanTables();
