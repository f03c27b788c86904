/*
 * Maps the values of a window onto the job the image engine works from, and supplies the
 * quantisation tables a job has by default. The line kind is settled first, because the pixel
 * count, the JPEG flag and the sampling all follow from it, while the lines per side follow from
 * the side selection. A window that yields no image ends in nullopt, so a caller gets no
 * half-filled job.
 */
#include "sim/image/image_job.h"

namespace sim {

namespace {

constexpr std::array<std::uint8_t, 64> kLuminanceBase = {
    16, 11,  10,  16, 24, 40, 51, 61, 12,  12,  14,  19,  26, 58, 60, 55,  14,  13,  16,  24, 40, 57,
    69, 56,  14,  17, 22, 29, 51, 87, 80,  62,  18,  22,  37, 56, 68, 109, 103, 77,  24,  35, 55, 64,
    81, 104, 113, 92, 49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98,  112, 100, 103, 99};
constexpr std::array<std::uint8_t, 64> kChrominanceBase = {
    17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99, 24, 26, 56, 99, 99, 99,
    99, 99, 47, 66, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
    99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99};

}  // namespace

QuantizationTables BaseQuantizationTables()
{
    QuantizationTables tables{};
    // Luminance fills bytes 0 to 63 and chrominance 64 to 127, the split that Compress reads back.
    for (std::size_t i = 0; i < 64; ++i) {
        tables[i] = kLuminanceBase[i];
        tables[64 + i] = kChrominanceBase[i];
    }
    return tables;
}

std::optional<ImageJob> ImageJobFromWindow(const WindowFields& window, const QuantizationTables& tables,
                                           std::uint8_t transferMode, std::uint16_t blockLines)
{
    ImageJob job;
    switch (window.imageComp) {
    case 0:
    case 1: job.format.kind = LineKind::LineArt; break;
    case 2: job.format.kind = LineKind::Gray; break;
    case 5: job.format.kind = LineKind::Color; break;
    default: return std::nullopt;
    }
    const std::uint32_t bpl = window.bytesPerLine;
    // A colour line of 7650 bytes has 2550 pixels; a line art line of 319 bytes has 2552.
    job.format.pixels = job.format.kind == LineKind::Color  ? bpl / 3
                        : job.format.kind == LineKind::Gray ? bpl
                                                            : bpl * 8;
    job.format.bytesPerLine = BytesPerLineOf(job.format.kind, job.format.pixels);
    job.sides = window.duplex ? SideSelection::Duplex : window.backOnly ? SideSelection::Back : SideSelection::Front;
    // A duplex window counts the lines of both sides: 6600 lines make 3300 per side. A duplex
    // window of one line comes to 0 and is refused below.
    job.linesPerSide = job.Duplex() ? window.lines / 2 : window.lines;
    if (job.format.pixels == 0 || job.linesPerSide == 0) return std::nullopt;
    job.xRes = window.xRes;
    job.yRes = window.yRes;
    job.jpeg = window.compressType != 0 && job.format.kind != LineKind::LineArt;
    if (job.format.kind == LineKind::Gray) {
        job.sampling = JpegSampling::Gray;
    } else {
        // Any argument other than 2 or 3 falls back to 4:2:0.
        job.sampling = window.compressArg == 3   ? JpegSampling::Yuv444
                       : window.compressArg == 2 ? JpegSampling::Yuv422
                                                 : JpegSampling::Yuv420;
    }
    job.tables = tables;
    job.transferMode = transferMode;
    job.blockLines = blockLines == 0 ? 1 : blockLines;
    return job;
}

}  // namespace sim
