#pragma once

// The JPEG quantisation tables the driver computes for a scan: the standard
// luminance and chrominance base tables, scaled by a factor derived from the
// window's JPEG quality. Tables are held in natural (row-major 8 x 8) order.
//
// Sending the tables is not done here. The engine driver's
// ChrominanceQuantizationTable(S, out) builds them with
// BuildQuantizationTables(S, out) and then sends the 128 bytes through the
// command layer (SendJPEGQuantizationTablesNew in the second command
// generation, SendJPEGQuantizationTables in the classic one), returning the
// command's success; scan preparation keeps what it sent in its
// JpegQuantizationTableStore (jpeg_quantization_store.h).
#include <array>
#include <cstddef>

#include "platform/windows.h"

constexpr size_t kQuantizationTableEntries = 64;

// One 8 x 8 table in natural order.
using QuantizationTable = std::array<BYTE, kQuantizationTableEntries>;
// The two tables as the engine takes them: luminance (bytes 0-63), then
// chrominance (bytes 64-127), each in natural order.
using QuantizationTablePair = std::array<BYTE, 2 * kQuantizationTableEntries>;

static_assert(sizeof(QuantizationTable) == 64, "a quantisation table is 64 one-byte entries");
static_assert(sizeof(QuantizationTablePair) == 128, "the engine takes both tables as 128 bytes");

// The standard base tables (scale 100), natural order.
extern const QuantizationTable kBaseLuminanceQuantization;
extern const QuantizationTable kBaseChrominanceQuantization;

// The table scale S for a window's JPEG quality Q: 200 - 2Q for Q >= 50,
// else 5000 / Q (integer). The settings model keeps Q within 24 ... 92
// (S within 16 ... 208); a quality of 0 is taken as 1 so the division is
// always defined, and a quality above 100 gives a negative scale, which
// holds every entry at 1.
int JpegTableScale(BYTE quality);

// One entry of a scaled table: (base x S + 50) / 100, held to 1 ... 255.
BYTE ScaledQuantizationEntry(BYTE base, int scale);

// Both tables of scale S, luminance first.
void BuildQuantizationTables(int scale, QuantizationTablePair& out);
