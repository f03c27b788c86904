/*
 * Renders a side into a pixel buffer, compresses it in memory with libjpeg, and then takes the
 * finished stream apart into the bytes and segments of a SideImage. Compress produces a complete
 * JPEG stream in either framing; JpegSideImage afterwards drops the header and EOI for ScanData,
 * and removes the restart markers in both framings. The markers are turned into segment ends, so
 * the restart interval given to Compress and the line counts of the segments must come from the
 * same restartRows.
 */
#include "sim/image/jpeg_side_image.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <jpeglib.h>

namespace sim {

namespace {

// The manager has to stay the first member: libjpeg only knows a pointer to it, and TrapError
// casts that pointer back to the whole struct.
struct ErrorTrap {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

// libjpeg requires that error_exit does not return, and its default one ends the process. This one
// jumps back to the setjmp in Compress, which then reports false.
[[noreturn]] void TrapError(j_common_ptr cinfo)
{
    auto* trap = reinterpret_cast<ErrorTrap*>(cinfo->err);
    std::longjmp(trap->jump, 1);
}

void IgnoreMessage(j_common_ptr) {}

struct Rendered {
    std::vector<std::uint8_t> pixels;  // rows of `components` samples per pixel
    int components = 3;
};

// Packs the lines without padding, so line y starts at y * bytesPerLine; Compress steps through
// the buffer by the same amount.
Rendered Render(const SideContent& content, const ImageJob& job, std::uint32_t lines)
{
    Rendered r;
    r.components = job.format.kind == LineKind::Color ? 3 : 1;
    const std::size_t row = job.format.bytesPerLine;
    r.pixels.resize(row * lines);
    for (std::uint32_t y = 0; y < lines; ++y) {
        content.RenderLine(y, job.format, std::span<std::uint8_t>(r.pixels).subspan(y * row, row));
    }
    return r;
}

// libjpeg's part, kept free of objects with destructors so that its error
// jump leaves nothing behind. Fills *out and *outSize (malloc'd) on success.
bool Compress(const Rendered& image, const ImageJob& job, std::uint32_t lines, unsigned restartRows,
              const std::vector<std::uint8_t>* app1, unsigned char** out, unsigned long* outSize)
{
    jpeg_compress_struct cinfo{};
    ErrorTrap trap{};
    // jpeg_std_error fills in every handler, so the two replacements have to follow it.
    cinfo.err = jpeg_std_error(&trap.manager);
    trap.manager.error_exit = TrapError;
    trap.manager.output_message = IgnoreMessage;
    *out = nullptr;
    *outSize = 0;
    if (setjmp(trap.jump) != 0) {
        jpeg_destroy_compress(&cinfo);
        std::free(*out);
        *out = nullptr;
        return false;
    }
    jpeg_create_compress(&cinfo);
    jpeg_mem_dest(&cinfo, out, outSize);
    cinfo.image_width = job.format.pixels;
    cinfo.image_height = lines;
    cinfo.input_components = image.components;
    cinfo.in_color_space = image.components == 3 ? JCS_RGB : JCS_GRAYSCALE;
    // Needs the colour space set above, and resets markers, tables and sampling, so everything
    // that differs from the defaults comes after it.
    jpeg_set_defaults(&cinfo);
    cinfo.write_JFIF_header = app1 != nullptr ? TRUE : FALSE;
    cinfo.write_Adobe_marker = FALSE;
    unsigned int luminance[64];
    unsigned int chrominance[64];
    for (int i = 0; i < 64; ++i) {
        luminance[i] = job.tables[static_cast<std::size_t>(i)];
        chrominance[i] = job.tables[static_cast<std::size_t>(64 + i)];
    }
    // Scale 100 leaves the table values unchanged; TRUE holds them to the baseline range of 1 to
    // 255.
    jpeg_add_quant_table(&cinfo, 0, luminance, 100, TRUE);
    jpeg_add_quant_table(&cinfo, 1, chrominance, 100, TRUE);
    if (image.components == 3) {
        // Luminance factors are 2x2 for 4:2:0, 2x1 for 4:2:2 and 1x1 for 4:4:4, against 1x1 for
        // both chroma components.
        const int h = job.sampling == JpegSampling::Yuv444 ? 1 : 2;
        const int v = job.sampling == JpegSampling::Yuv420 ? 2 : 1;
        cinfo.comp_info[0].h_samp_factor = h;
        cinfo.comp_info[0].v_samp_factor = v;
        for (int c = 1; c < 3; ++c) {
            cinfo.comp_info[c].h_samp_factor = 1;
            cinfo.comp_info[c].v_samp_factor = 1;
        }
    }
    cinfo.density_unit = 1;
    cinfo.X_density = job.xRes;
    cinfo.Y_density = job.yRes;
    cinfo.restart_in_rows = static_cast<int>(restartRows);
    jpeg_start_compress(&cinfo, TRUE);
    if (app1 != nullptr) {
        // Only valid between jpeg_start_compress and the first scanline. The start has already
        // written the JFIF APP0, so the Exif segment lands right behind it.
        jpeg_write_marker(&cinfo, JPEG_APP0 + 1, app1->data(), static_cast<unsigned int>(app1->size()));
    }
    const std::size_t row = job.format.bytesPerLine;
    while (cinfo.next_scanline < cinfo.image_height) {
        auto* line = const_cast<JSAMPLE*>(image.pixels.data() + cinfo.next_scanline * row);
        JSAMPROW rows[1] = {line};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return true;
}

// The offset behind the SOS segment, or 0 when the stream has none.
std::size_t ScanDataStart(const std::vector<std::uint8_t>& s)
{
    // Starts behind the two bytes of SOI. A segment's length counts its own two bytes but not the
    // marker, so a length of 67 at offset 2 leads to offset 71.
    std::size_t at = 2;
    while (at + 4 <= s.size() && s[at] == 0xFF) {
        const std::uint8_t marker = s[at + 1];
        const std::size_t length = static_cast<std::size_t>(s[at + 2]) << 8 | s[at + 3];
        if (length < 2 || at + 2 + length > s.size()) return 0;
        at += 2 + length;
        if (marker == 0xDA) return at;
    }
    return 0;
}

}  // namespace

std::uint32_t McuRowLines(JpegSampling sampling) { return sampling == JpegSampling::Yuv420 ? 16 : 8; }

std::optional<SideImage> JpegSideImage(const SideContent& content, const ImageJob& job, std::uint32_t lines,
                                       bool restartSegments, JpegFraming framing, const ExifVariant& exif)
{
    if (job.format.kind == LineKind::LineArt || lines == 0 || job.format.pixels == 0) return std::nullopt;
    const Rendered image = Render(content, job, lines);
    const std::uint32_t mcuLines = image.components == 3 ? McuRowLines(job.sampling) : 8;
    // Rounds up to whole MCU rows: 100 lines in 4:2:0 give (100 + 15) / 16 = 7 rows, or 112 lines.
    // The minimum of 1 matters because libjpeg takes 0 as no restarts at all.
    const unsigned restartRows =
        restartSegments ? std::max<std::uint32_t>(1, (job.segmentLines + mcuLines - 1) / mcuLines) : 0;
    const std::vector<std::uint8_t> app1 = EngineExifPayload(exif);

    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    if (!Compress(image, job, lines, restartRows, framing == JpegFraming::WholeStream ? &app1 : nullptr, &buffer,
                  &size)) {
        return std::nullopt;
    }
    const std::vector<std::uint8_t> stream(buffer, buffer + size);
    std::free(buffer);

    const std::size_t scanStart = ScanDataStart(stream);
    if (scanStart == 0 || stream.size() < scanStart + 2) return std::nullopt;
    const std::size_t scanEnd = stream.size() - 2;  // the EOI

    SideImage side;
    side.widthPixels = job.format.pixels;
    side.lines = lines;
    if (framing == JpegFraming::WholeStream)
        side.bytes.assign(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(scanStart));
    const std::uint32_t segmentLines = restartRows * mcuLines;
    std::uint32_t linesLeft = lines;
    for (std::size_t at = scanStart; at < scanEnd; ++at) {
        // Inside entropy-coded data 0xFF is followed by a stuffed 0 or by a
        // restart marker.
        if (stream[at] == 0xFF && at + 1 < scanEnd && stream[at + 1] >= 0xD0 && stream[at + 1] <= 0xD7) {
            // The end is an offset into the bytes kept so far, not into the stream, since the
            // marker and perhaps the header are left out.
            side.segments.push_back(ImageSegment{side.bytes.size(), segmentLines});
            // With 300 lines and segments of 64, four markers take off 256 lines and the last
            // segment carries 44. The min keeps the unsigned count from wrapping.
            linesLeft -= std::min(linesLeft, segmentLines);
            ++at;
            continue;
        }
        side.bytes.push_back(stream[at]);
    }
    // Appended before the last segment is closed, so that segment still ends at bytes.size().
    if (framing == JpegFraming::WholeStream) side.bytes.insert(side.bytes.end(), {0xFF, 0xD9});
    side.segments.push_back(ImageSegment{side.bytes.size(), linesLeft});
    return side;
}

}  // namespace sim
