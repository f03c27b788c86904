#pragma once

// The marker segments of the JFIF header the driver writes for a
// driver-framed JPEG image, in the order they appear, with their sizes
// (marker included). Multi-byte fields are big-endian.
//
//   SOI    FF D8
//   APP0   FF E0, length 00 10, "JFIF" 00, version 01 01, units 00 (aspect
//          ratio only), X density, Y density, thumbnail width 00, height 00
//   APP1   FF E1, length (Exif segment + 2), the Exif segment (exif_segment.h)
//   DQT    FF DB, length 00 43, table 00, 64 luminance entries in zig-zag order
//   DQT    24 bits only: FF DB 00 43, table 01, 64 chrominance entries
//   DRI    restart markers only: FF DD 00 04, interval FF FF
//   SOF0   colour (24 bits, sampling 1, 2 or 3): FF C0 00 11, precision 08,
//          height, width, 03 components (01, sampling, 00) (02, 11, 01)
//          (03, 11, 01); otherwise FF C0 00 0B 08, height, width, 01, (01, 11, 00)
//   DHT    luminance DC, luminance AC; 24 bits also chrominance DC, AC
//   SOS    sampling 1, 2 or 3: FF DA 00 0C 03 01 00 02 11 03 11 00 3F 00;
//          otherwise FF DA 00 08 01 01 00 00 3F 00
#include <cstddef>

#include "driver/jpeg/jpeg_huffman_tables.h"
#include "driver/jpeg/jpeg_quantization.h"
#include "platform/windows.h"

// Marker codes (the byte after FF).
constexpr BYTE kJpegMarkerPrefix = 0xFF;
constexpr BYTE kJpegSOI = 0xD8;
constexpr BYTE kJpegEOI = 0xD9;
constexpr BYTE kJpegRST0 = 0xD0;
constexpr BYTE kJpegAPP0 = 0xE0;
constexpr BYTE kJpegAPP1 = 0xE1;
constexpr BYTE kJpegDQT = 0xDB;
constexpr BYTE kJpegDRI = 0xDD;
constexpr BYTE kJpegSOF0 = 0xC0;
constexpr BYTE kJpegDHT = 0xC4;
constexpr BYTE kJpegSOS = 0xDA;

// Sampling modes of a JPEG window (its CompressArg byte).
constexpr BYTE kJpegSampling420 = 1;
constexpr BYTE kJpegSampling422 = 2;
constexpr BYTE kJpegSampling444 = 3;
constexpr BYTE kJpegSamplingGray = 4;

// The restart interval the header declares when the engine inserts restart
// boundaries: the engine reports where each boundary lies, not an interval,
// so the largest interval is declared.
constexpr WORD kJpegRestartInterval = 0xFFFF;

constexpr size_t kJpegMarkerBytes = 2;
constexpr size_t kJpegLengthBytes = 2;

constexpr size_t kSoiBytes = kJpegMarkerBytes;
constexpr size_t kApp0Bytes = kJpegMarkerBytes + kJpegLengthBytes + 5 /* "JFIF" 00 */ + 2 /* version */ +
                              1 /* units */ + 2 /* X density */ + 2 /* Y density */ + 2 /* thumbnail */;
constexpr size_t kApp1OverheadBytes = kJpegMarkerBytes + kJpegLengthBytes;
constexpr size_t kDqtBytes =
    kJpegMarkerBytes + kJpegLengthBytes + 1 /* precision and table id */ + kQuantizationTableEntries;
constexpr size_t kDriBytes = kJpegMarkerBytes + kJpegLengthBytes + 2 /* interval */;
constexpr size_t kFrameComponentBytes = 3;  // id, sampling, table
constexpr size_t kSof0FixedBytes =
    kJpegMarkerBytes + kJpegLengthBytes + 1 /* precision */ + 2 /* height */ + 2 /* width */ + 1 /* components */;
constexpr size_t kSof0ColourBytes = kSof0FixedBytes + 3 * kFrameComponentBytes;
constexpr size_t kSof0GrayBytes = kSof0FixedBytes + 1 * kFrameComponentBytes;
constexpr size_t kDhtFixedBytes = kJpegMarkerBytes + kJpegLengthBytes + 1 /* class and id */ + 16 /* counts */;
constexpr size_t kDhtDcBytes = kDhtFixedBytes + kHuffmanDcSymbols;
constexpr size_t kDhtAcBytes = kDhtFixedBytes + kHuffmanAcSymbols;
constexpr size_t kScanComponentBytes = 2;  // id, tables
constexpr size_t kSosFixedBytes =
    kJpegMarkerBytes + kJpegLengthBytes + 1 /* components */ + 3 /* spectral start, end, approximation */;
constexpr size_t kSosColourBytes = kSosFixedBytes + 3 * kScanComponentBytes;
constexpr size_t kSosGrayBytes = kSosFixedBytes + 1 * kScanComponentBytes;

static_assert(kApp0Bytes == 18, "APP0 is 18 bytes");
static_assert(kSoiBytes + kApp0Bytes + kDqtBytes == 89, "SOI, APP0 and one DQT are 89 bytes");
static_assert(kDqtBytes == 69, "a DQT segment of one table is 69 bytes");
static_assert(kDriBytes == 6, "DRI is 6 bytes");
static_assert(kSof0ColourBytes == 19 && kSof0GrayBytes == 13, "SOF0 is 19 bytes (colour) or 13 (grey)");
static_assert(kDhtDcBytes == 33 && kDhtAcBytes == 183, "DHT segments are 33 (DC) and 183 (AC) bytes");
static_assert(2 * (kDhtDcBytes + kDhtAcBytes) == 432, "four DHT segments are 432 bytes");
static_assert(kSosColourBytes == 14 && kSosGrayBytes == 10, "SOS is 14 bytes (colour) or 10 (grey)");

// Sampling modes 1, 2 and 3 have three components in the scan.
constexpr bool IsColourSampling(BYTE samplingMode)
{
    return samplingMode == kJpegSampling420 || samplingMode == kJpegSampling422 || samplingMode == kJpegSampling444;
}

// 24 bits carry two quantisation tables and four Huffman tables; any other
// depth one and two.
constexpr bool HasChrominanceTables(BYTE bits) { return bits == 24; }

// The first component's sampling byte (horizontal << 4 | vertical).
constexpr BYTE LumaSamplingFactors(BYTE samplingMode)
{
    return samplingMode == kJpegSampling420 ? 0x22 : samplingMode == kJpegSampling422 ? 0x21 : 0x11;
}
