/*
 * Makes black and white bitmaps from grey images. A JPEG stream is first decoded to one grey byte
 * a pixel, without padding between rows, which is the layout the threshold step reads. libjpeg's
 * fatal errors are turned into a false result with its message instead of ending the process.
 */
#include "tools/j82-scan/line_art_image.h"

#include <jpeglib.h>

#include <csetjmp>
#include <cstdio>

namespace j82scan {

namespace {

// base must stay the first member: OnError gets a pointer to it and casts that to the whole
// struct.
struct ErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

void OnError(j_common_ptr info)
{
    auto* manager = reinterpret_cast<ErrorManager*>(info->err);
    (*info->err->format_message)(info, manager->message);
    // libjpeg requires that error_exit does not return, so control jumps back to the setjmp in
    // DecodeGrayJpeg.
    std::longjmp(manager->jump, 1);
}

}  // namespace

bool DecodeGrayJpeg(const std::vector<std::uint8_t>& stream, std::vector<std::uint8_t>& pixels, int& width, int& height,
                    std::string& error)
{
    jpeg_decompress_struct info{};
    ErrorManager manager{};
    info.err = jpeg_std_error(&manager.base);
    manager.base.error_exit = OnError;
    if (setjmp(manager.jump) != 0) {
        error = std::string("the JPEG image does not decode: ") + manager.message;
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, stream.data(), static_cast<unsigned long>(stream.size()));
    jpeg_read_header(&info, TRUE);
    // Must come after the header is read, which sets the default colour space, and before
    // decompression starts, which fixes the output size.
    info.out_color_space = JCS_GRAYSCALE;
    jpeg_start_decompress(&info);
    width = static_cast<int>(info.output_width);
    height = static_cast<int>(info.output_height);
    pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = pixels.data() + static_cast<std::size_t>(info.output_scanline) * static_cast<std::size_t>(width);
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

std::vector<std::uint8_t> ThresholdToBitmap(const std::vector<std::uint8_t>& pixels, int width, int height,
                                            int threshold)
{
    const std::string header = "P4\n" + std::to_string(width) + " " + std::to_string(height) + "\n";
    std::vector<std::uint8_t> file(header.begin(), header.end());
    // Rows are padded to whole bytes: a width of 10 takes 2.
    const std::size_t rowBytes = (static_cast<std::size_t>(width) + 7) / 8;
    const std::size_t start = file.size();
    file.resize(start + rowBytes * static_cast<std::size_t>(height), 0);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const std::size_t at =
                static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x);
            // Darker than the threshold is black, a 1 bit; a pixel equal to it stays white, as do
            // pixels missing from the data. Pixel 10 of a row sets 0x20 in its second byte, the
            // leftmost pixel being the highest bit.
            if (at < pixels.size() && pixels[at] < threshold) {
                file[start + static_cast<std::size_t>(y) * rowBytes + static_cast<std::size_t>(x) / 8] |=
                    static_cast<std::uint8_t>(0x80 >> (x % 8));
            }
        }
    }
    return file;
}

}  // namespace j82scan
