#pragma once

// The JFIF header of a driver-framed JPEG image (layout in jfif_layout.h):
// the image's first chunk, followed by the engine's entropy-coded data, the
// restart markers the driver inserts and the closing EOI (jpeg_markers.h).
//
// The header describes ONE side's image. Its SOF0 height is the line count
// of that side: for a duplex window the caller passes one side's lines (the
// window's total line count halved), not the count of both sides. A count
// above 65535, which SOF0 cannot hold, is written as 65535.
#include <cstddef>
#include <string>

#include "platform/windows.h"

// The exact length WriteJFIFHeader writes with the same arguments:
// 89 (SOI, APP0, luminance DQT) + 6 with restart markers
// + for 24 bits: 69 (chrominance DQT) + 19 (SOF0, sampling 1, 2, 3) or 13
//   + 432 (four DHT); for 8 bits: 13 (SOF0) + 216 (two DHT)
// + 14 (SOS, sampling 1, 2, 3) or 10
// + the Exif segment's length + 4.
// False only when make and model are too long for one APP1 segment (or size
// is null); *size is then left alone.
bool AVGetJFIFHeaderSize(BYTE samplingMode, BYTE bits, int* size, bool restartMarkers, const std::string& make,
                         const std::string& model);

// The SOF0 height for a side of `sideLines` lines: the count, held to 65535.
WORD JpegFrameHeight(DWORD sideLines);

// Writes the header into out[0 ... outCapacity). width is the image's width
// in pixels (PixelNum / 3 for colour), sideLines the side's line count (see
// above), xRes and yRes the densities of APP0. luminance and chrominance are
// 64-byte tables in natural order (JpegQuantizationTableStore); chrominance
// is read only for 24 bits. False, with nothing written, when out or a table
// that is needed is null, when the header is longer than outCapacity, or
// when AVGetJFIFHeaderSize fails.
bool WriteJFIFHeader(BYTE* out, size_t outCapacity, BYTE samplingMode, BYTE bits, WORD width, DWORD sideLines,
                     WORD xRes, WORD yRes, const BYTE* luminance, const BYTE* chrominance, bool restartMarkers,
                     const std::string& make, const std::string& model);
