#pragma once

// The geometry of a scan window: where the frame lies and how long it is
// (from the stream's Frame in 1/1000 inch to the window's 1/1200 inch), and
// how many lines and bytes per line the engine delivers for it.
//
// Arithmetic is done in 64 bits with integer division toward zero, so no
// frame a document can hold overflows; the window's 32-bit fields keep the
// low 32 bits of the results. A resolution of 0 gives counts of 0 rather
// than a division by zero.
#include <cstdint>

#include "driver/device/engine_inquiry_data.h"
#include "driver/device/window_descriptor.h"
#include "platform/windows.h"

// The stream's frame and what the conversion knows about the source.
struct FrameRequest {
    std::int64_t left = 0;  // 1/1000 inch
    std::int64_t top = 0;
    std::int64_t width = 0;
    std::int64_t length = 0;
    bool widthOpen = false;    // overscan across
    bool lengthOpen = false;   // overscan along, or crop and deskew
    bool flatbed = false;      // DocumentSource Type "Flatbed"
    bool sheetFeeder = false;  // DocumentSource Type "ADF"
};

// The limits from the identity block and the settings object.
struct FrameLimits {
    std::int64_t adfMaxWidth = 0;       // 1/300 inch
    std::int64_t overscanWidth = 0;     // 1/300 inch, identity bytes 165-166; 0 when the engine has none
    std::int64_t flatbedMaxLength = 0;  // 1/300 inch
    std::int64_t margin = 500;          // overscan margin, 1/1000 inch
    std::int64_t firstTruncation = 0;   // 1/600 inch
    std::int64_t secondTruncation = 0;
};

// Where the frame lies, in both units the conversion needs.
struct FramePlacement {
    std::int64_t xStart = 0;  // 1/1200 inch
    std::int64_t yStart = 0;
    std::int64_t widthThousandths = 0;   // W, 1/1000 inch, after the overscan and the widest-frame limit
    std::int64_t lengthThousandths = 0;  // L, 1/1000 inch, after the overscan
};

// The frame's placement:
// - XStart = Left x 12 / 10, YStart = Top x 12 / 10.
// - Width open: a source that is not a flatbed with XStart 0 is centred
//   first on the feeder (XStart = (ADFMaxWidth x 4 - W x 12 / 10) / 2); then
//   with the margin M: when XStart < M x 12 / 10, W += M + XStart x 10 / 12
//   and XStart := 1 (not 0), else W += 2M and XStart -= M x 12 / 10.
// - The widest frame is ADFMaxWidth x 40 / 12; a wider W becomes that (or,
//   with the width open and an overscan width, that width x 40 / 12) and
//   starts at 0. Otherwise a source that is not a flatbed with XStart 0 is
//   centred with the final W.
// - Length open: a sheet feeder adds (first + second truncation) x 10 / 6;
//   another source takes the margin on YStart as above, with YStart := 0 in
//   the near case. A flatbed is then held to FlatbedMaxLength: when
//   YStart x 10 / 12 + L passes FlatbedMaxLength x 40 / 12, L becomes
//   (FlatbedMaxLength x 4 - YStart) x 10 / 12, or, when YStart is already
//   past the bed, the bed's length with YStart 0.
FramePlacement PlaceFrame(const FrameRequest& request, const FrameLimits& limits);

// The number of lines a window's count is a multiple of: for a duplex window
// twice the duplex alignment (JPEG or not), for a simplex window the simplex
// alignment; an alignment of 0 or 1 means none (1). The alignments are, in
// order, duplex non-JPEG, simplex non-JPEG, duplex JPEG, simplex JPEG.
std::uint32_t LineMultipleFor(bool duplex, bool jpeg, const DWORD (&alignments)[4]);

// The pixel bound of the window's image kind: ColorPixelBound for colour,
// GrayPixelBound for gray, LineartPixelBound otherwise.
BYTE PixelBoundFor(BYTE imageComp, const EngineInquiryData& inquiry);

std::int64_t RoundUpTo(std::int64_t value, std::int64_t multiple);
std::int64_t RoundDownTo(std::int64_t value, std::int64_t multiple);

// Bytes per line for `pixels` pixels of the image kind: x 3 for colour,
// (n + 7) / 8 for line art (plain and dithered), n for gray.
std::int64_t BytesForPixels(BYTE imageComp, std::int64_t pixels);

// The line and pixel counts of the window (XRes, YRes, Length, ImageComp,
// CompressType and SetCapEx1 already set), for the frame width W:
// - lines N = (Length x 10 / 12) x YRes / 1000, doubled for duplex, rounded
//   up to LineMultipleFor;
// - pixels X = W x XRes / 1000 rounded up to the pixel bound when it is above
//   1 (a JPEG window on a classic engine uses 8); on a classic engine
//   Width := X x 1200 / XRes;
// - PixelNum/HiBytePixelNum := BytesForPixels(X), LineNum/HiByteLineNum := N,
//   BackgroundLines := 0, Length := N x 1200 / YRes, halved for duplex.
void ApplyLineAndPixelCounts(WindowDescriptor& window, std::int64_t widthThousandths, const EngineInquiryData& inquiry,
                             const DWORD (&alignments)[4], bool secondGeneration);
