// Build tool: draws the launcher adapter's presentation pictures, a bitmap
// of two 36 × 36 images side by side (simplex and duplex, white where they
// are transparent) and an icon file with images of 16, 24, 32, 48 and 256
// pixels at 4, 8 and 32 bits, each with its mask.
//   j82-launcher-art <bitmap.dib> <icon.ico>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <vector>

namespace {

// The flag stands apart from the colour values: kClear has the same red, green and blue as kWhite,
// so code that draws a pixel has to test transparent and cannot tell by comparing colours.
struct Colour {
    std::uint8_t r, g, b;
    bool transparent;
};

constexpr Colour kWhite{255, 255, 255, false};
constexpr Colour kClear{255, 255, 255, true};
constexpr Colour kBody{192, 192, 192, false};
constexpr Colour kEdge{0, 0, 0, false};
constexpr Colour kLamp{0, 0, 255, false};
// Paper is off-white: pure white is the bitmap's transparent colour.
constexpr Colour kSheet{248, 248, 240, false};

// The scanner at (x, y) of a square of size pixels (y from the top); with
// duplex a second sheet behind the first.
Colour Scanner(int x, int y, int size, bool duplex)
{
    // Samples the pixel's centre as a fraction of the square, so one set of proportions draws
    // every size. Pixel 0 of 16 gives 0.5 / 16 = 0.03125.
    const double u = (x + 0.5) / size;
    const double v = (y + 0.5) / size;
    // Left and top are inside, right and bottom are not, so rectangles that touch never claim the
    // same point: v = 0.45 belongs to the body and not to the sheet above it.
    auto in = [u, v](double left, double top, double right, double bottom) {
        return u >= left && u < right && v >= top && v < bottom;
    };
    // The first rectangle that matches wins, so the tests run from front to back. The inner
    // rectangle reaches the same bottom as the outer one, which leaves the sheet without an edge
    // line where it meets the body.
    if (in(0.30, 0.08, 0.70, 0.45)) return in(0.33, 0.11, 0.67, 0.45) ? kSheet : kEdge;
    if (duplex && in(0.38, 0.02, 0.78, 0.40)) return in(0.41, 0.05, 0.75, 0.40) ? kSheet : kEdge;
    if (in(0.08, 0.45, 0.92, 0.88)) {
        if (!in(0.11, 0.48, 0.89, 0.85)) return kEdge;
        if (in(0.15, 0.58, 0.85, 0.64)) return kLamp;
        return kBody;
    }
    return kClear;
}

// Writes the low 16 bits with the low byte first, whatever the host's byte order, as the bitmap
// and icon formats require.
void Put16(std::vector<std::uint8_t>& out, unsigned v)
{
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void Put32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// Appends the 40-byte BITMAPINFOHEADER. A positive height declares the rows bottom-up, which is
// why the loops that write pixels run from the last row to the first.
void PutHeader(std::vector<std::uint8_t>& out, int width, int height, int bits, std::uint32_t colours)
{
    Put32(out, 40);
    Put32(out, static_cast<std::uint32_t>(width));
    Put32(out, static_cast<std::uint32_t>(height));
    Put16(out, 1);
    Put16(out, static_cast<unsigned>(bits));
    Put32(out, 0);  // BI_RGB
    // The image size may be zero for an uncompressed bitmap; readers work it out from the
    // dimensions.
    Put32(out, 0);
    Put32(out, 0);
    Put32(out, 0);
    Put32(out, colours);
    Put32(out, 0);
}

// The palette of the 4- and 8-bit images: the drawing's colours first.
const std::vector<Colour>& Palette()
{
    // An entry's position is the pixel value written to the file, so reordering changes the
    // images, and a 4-bit image has room for 16 entries at most.
    static const std::vector<Colour> palette = {kWhite, kBody, kEdge, kLamp, kSheet};
    return palette;
}

// Compares red, green and blue only. A colour the palette lacks yields 0, the same answer as
// white, so a new drawing colour must be added to Palette() as well.
int PaletteIndex(const Colour& c)
{
    const auto& palette = Palette();
    for (size_t i = 0; i < palette.size(); ++i) {
        if (palette[i].r == c.r && palette[i].g == c.g && palette[i].b == c.b) return static_cast<int>(i);
    }
    return 0;
}

std::vector<std::uint8_t> Bitmap()
{
    constexpr int kWidth = 72;
    constexpr int kHeight = 36;
    std::vector<std::uint8_t> out;
    PutHeader(out, kWidth, kHeight, 24, 0);
    // Rows must fill a multiple of four bytes; 72 pixels of 3 bytes make 216, so no padding is
    // written. Another width could need some.
    for (int row = kHeight - 1; row >= 0; --row) {  // bottom-up
        for (int x = 0; x < kWidth; ++x) {
            // The remainder starts the drawing again at column 36: x = 40 draws column 4 of the
            // duplex picture.
            const Colour c = Scanner(x % 36, row, 36, x >= 36);
            const Colour shown = c.transparent ? kWhite : c;
            out.push_back(shown.b);
            out.push_back(shown.g);
            out.push_back(shown.r);
        }
    }
    return out;
}

std::vector<std::uint8_t> IconImage(int size, int bits)
{
    std::vector<std::uint8_t> out;
    // Zero for 32 bits, where pixels hold their colour themselves and no palette follows the
    // header.
    const std::uint32_t colours = bits == 4 ? 16 : bits == 8 ? 256 : 0;
    // An icon image's header counts the colour rows and the mask rows together, hence twice the
    // height.
    PutHeader(out, size, size * 2, bits, colours);
    for (std::uint32_t i = 0; i < colours; ++i) {
        // The header announces 16 or 256 colours, so the table is filled up with black; a shorter
        // one would shift the pixels that follow.
        const Colour c = i < Palette().size() ? Palette()[i] : Colour{0, 0, 0, false};
        out.push_back(c.b);
        out.push_back(c.g);
        out.push_back(c.r);
        out.push_back(0);
    }
    // Rounds the row up to whole 32-bit words: 16 pixels at 4 bits are 64 bits, and (64 + 31) / 32
    // * 4 = 8 bytes.
    const size_t rowBytes = (static_cast<size_t>(size) * bits + 31) / 32 * 4;
    for (int row = size - 1; row >= 0; --row) {
        std::vector<std::uint8_t> line(rowBytes, 0);
        for (int x = 0; x < size; ++x) {
            const Colour c = Scanner(x, row, size, false);
            if (bits == 32) {
                line[4 * x] = c.b;
                line[4 * x + 1] = c.g;
                line[4 * x + 2] = c.r;
                line[4 * x + 3] = c.transparent ? 0 : 255;
            } else if (bits == 8) {
                line[x] = static_cast<std::uint8_t>(c.transparent ? 0 : PaletteIndex(c));
            } else {
                const int index = c.transparent ? 0 : PaletteIndex(c);
                // Two pixels share a byte, the left one in the high half: x = 5 goes into the low
                // half of byte 2. The OR relies on the line starting out zeroed.
                line[x / 2] |= static_cast<std::uint8_t>(x % 2 == 0 ? index << 4 : index);
            }
        }
        out.insert(out.end(), line.begin(), line.end());
    }
    // One bit per pixel, padded like the colour rows: 24 pixels need 3 bytes and take 4.
    const size_t maskBytes = (static_cast<size_t>(size) + 31) / 32 * 4;
    for (int row = size - 1; row >= 0; --row) {
        std::vector<std::uint8_t> line(maskBytes, 0);
        for (int x = 0; x < size; ++x) {
            // A set bit marks a transparent pixel, the leftmost in the highest bit: x = 10 sets
            // 0x20 in byte 1.
            if (Scanner(x, row, size, false).transparent) line[x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
        }
        out.insert(out.end(), line.begin(), line.end());
    }
    return out;
}

std::vector<std::uint8_t> Icon()
{
    std::vector<std::vector<std::uint8_t>> images;
    // Runs parallel to images: entry i holds the size and depth of image i, which the directory
    // needs below.
    std::vector<std::pair<int, int>> formats;
    for (const int size : {16, 24, 32, 48, 256}) {
        for (const int bits : {4, 8, 32}) {
            images.push_back(IconImage(size, bits));
            formats.emplace_back(size, bits);
        }
    }
    std::vector<std::uint8_t> out;
    Put16(out, 0);
    Put16(out, 1);
    Put16(out, static_cast<unsigned>(images.size()));
    // The image data starts after the 6-byte header and one 16-byte entry per image: 15 images put
    // the first at 6 + 240 = 246.
    std::uint32_t offset = static_cast<std::uint32_t>(6 + 16 * images.size());
    for (size_t i = 0; i < images.size(); ++i) {
        const auto [size, bits] = formats[i];
        // The directory has a single byte for each dimension, and 0 stands for 256 there.
        out.push_back(static_cast<std::uint8_t>(size == 256 ? 0 : size));
        out.push_back(static_cast<std::uint8_t>(size == 256 ? 0 : size));
        out.push_back(static_cast<std::uint8_t>(bits == 4 ? 16 : 0));
        out.push_back(0);
        Put16(out, 1);
        Put16(out, static_cast<unsigned>(bits));
        Put32(out, static_cast<std::uint32_t>(images[i].size()));
        Put32(out, offset);
        offset += static_cast<std::uint32_t>(images[i].size());
    }
    for (const auto& image : images) out.insert(out.end(), image.begin(), image.end());
    return out;
}

bool Write(const char* path, const std::vector<std::uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <bitmap.dib> <icon.ico>\n", argv[0]);
        return 2;
    }
    // The icon is drawn and written only once the bitmap has succeeded. A failed write exits with
    // 1, wrong usage with 2.
    return Write(argv[1], Bitmap()) && Write(argv[2], Icon()) ? 0 : 1;
}
