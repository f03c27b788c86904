/*
 * Builds uncompressed images by appending rendered lines to one byte vector, either for a single
 * side with optional segments or for both sides in alternating blocks. Both builders reserve the
 * full size first and close their segments at the current end of the bytes, so the last segment
 * ends where the data does.
 */
#include <algorithm>

#include "sim/image/side_image.h"

namespace sim {

namespace {

void AppendLine(std::vector<std::uint8_t>& bytes, const SideContent& content, const LineFormat& format,
                std::uint32_t line)
{
    const std::size_t at = bytes.size();
    bytes.resize(at + format.bytesPerLine);
    // The span is taken after the resize, which may move the vector's storage.
    content.RenderLine(line, format, std::span<std::uint8_t>(bytes).subspan(at, format.bytesPerLine));
}

}  // namespace

SideImage RawSideImage(const SideContent& content, const LineFormat& format, std::uint32_t lines,
                       std::uint32_t segmentLines)
{
    SideImage image;
    image.widthPixels = format.pixels;
    image.lines = lines;
    image.bytes.reserve(static_cast<std::size_t>(lines) * format.bytesPerLine);
    // A segment length of 0 means one segment for the whole side; the minimum of 1 keeps the
    // modulo below valid.
    const std::uint32_t step = segmentLines == 0 ? std::max<std::uint32_t>(lines, 1) : segmentLines;
    for (std::uint32_t line = 0; line < lines; ++line) {
        AppendLine(image.bytes, content, format, line);
        if ((line + 1) % step == 0 || line + 1 == lines) {
            // 150 lines in steps of 64 give segments of 64, 64 and 22 lines.
            const std::uint32_t segLines = (line + 1) % step == 0 ? step : (line + 1) % step;
            image.segments.push_back(ImageSegment{image.bytes.size(), segLines});
        }
    }
    if (image.segments.empty()) image.segments.push_back(ImageSegment{0, 0});
    return image;
}

SideImage InterleavedSideImage(const SideContent& front, const SideContent& back, const LineFormat& format,
                               std::uint32_t lines, std::uint32_t blockLines)
{
    SideImage image;
    image.widthPixels = format.pixels;
    image.lines = lines * 2;
    const std::uint32_t block = std::max<std::uint32_t>(blockLines, 1);
    image.bytes.reserve(static_cast<std::size_t>(lines) * 2 * format.bytesPerLine);
    for (std::uint32_t first = 0; first < lines; first += block) {
        // The last block may be short: 10 lines in blocks of 4 alternate as 4, 4 and 2 lines per
        // side.
        const std::uint32_t last = std::min(lines, first + block);
        for (std::uint32_t line = first; line < last; ++line) AppendLine(image.bytes, front, format, line);
        for (std::uint32_t line = first; line < last; ++line) AppendLine(image.bytes, back, format, line);
    }
    image.segments.push_back(ImageSegment{image.bytes.size(), image.lines});
    return image;
}

}  // namespace sim
