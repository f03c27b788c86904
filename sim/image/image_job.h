#pragma once

// What the image engine needs of the current window: the image it makes of
// each side of a sheet, and how it hands the sides over.
//
// The engine keeps the window that SET WINDOW sent (and the JPEG tables of
// SEND 0x8B) in its own terms; ImageJobFromWindow maps those values onto an
// ImageJob. Tests may also give the job directly (FeederControl::SetImageJob).
#include <array>
#include <cstdint>
#include <optional>

#include "sim/feeder/line_format.h"

namespace sim {

enum class SideSelection : std::uint8_t { Front, Back, Duplex };

// JPEG sampling as the window's CompressArg names it.
enum class JpegSampling : std::uint8_t { Yuv420 = 1, Yuv422 = 2, Yuv444 = 3, Gray = 4 };

// The engine's duplex transfer modes (the reply of READ 0xB2): 0 and 7 sides
// alternate read by read, 5 the front side whole and then the back side, 6
// sides alternate at restart boundaries, 3 raw lines of both sides in blocks
// of `blockLines` lines in one stream (JPEG then alternates as in mode 0).
constexpr std::uint8_t kTransferAlternate = 0;
constexpr std::uint8_t kTransferBlockInterleaved = 3;
constexpr std::uint8_t kTransferSequential = 5;
constexpr std::uint8_t kTransferRestart = 6;
constexpr std::uint8_t kTransferAlternate7 = 7;

// Two 64-byte tables in natural (row-major) order, luminance first, as the
// driver sends them.
using QuantizationTables = std::array<std::uint8_t, 128>;

// The tables of JPEG quality 50 (scale 100): the base tables themselves.
QuantizationTables BaseQuantizationTables();

struct ImageJob {
    LineFormat format;
    std::uint32_t linesPerSide = 0;
    std::uint16_t xRes = 300;
    std::uint16_t yRes = 300;
    SideSelection sides = SideSelection::Front;
    bool jpeg = false;  // line art is never JPEG
    JpegSampling sampling = JpegSampling::Yuv420;
    QuantizationTables tables = BaseQuantizationTables();
    std::uint8_t transferMode = kTransferAlternate;
    std::uint16_t blockLines = 1;  // mode 3
    // Lines of a restart segment in mode 6 (JPEG: rounded to whole MCU rows).
    std::uint32_t segmentLines = 64;

    bool Duplex() const { return sides == SideSelection::Duplex; }
};

// The window's values that decide the image, as both SET WINDOW forms carry them.
struct WindowFields {
    std::uint8_t imageComp = 5;      // 0, 1 line art; 2 grey; 5 colour
    std::uint32_t bytesPerLine = 0;  // PixelNum with its high byte
    std::uint32_t lines = 0;         // LineNum with its high byte: both sides of a duplex window
    std::uint16_t xRes = 0;
    std::uint16_t yRes = 0;
    bool duplex = false;            // SetCapEx1 0x10 (source code 4)
    bool backOnly = false;          // SetCapEx1 0x08 (source code 5)
    std::uint8_t compressType = 0;  // 0 none, else JPEG
    std::uint8_t compressArg = 0;   // JPEG sampling
};

// The image job of a window, or nullopt when the window names no image the
// engine can make (unknown ImageComp, no pixels or no lines).
std::optional<ImageJob> ImageJobFromWindow(const WindowFields& window, const QuantizationTables& tables,
                                           std::uint8_t transferMode, std::uint16_t blockLines);

}  // namespace sim
