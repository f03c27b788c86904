/*
 * Turns the raw bytes of a window block into a ScanWindow, the one form shared by both
 * generations. Each of the two parsers first checks the block's size against the length it
 * announces, then reads fields at fixed offsets through a bounds-checked big-endian reader. Small
 * mapping functions translate each generation's own codes into common enums, and bits per pixel
 * follow from the resulting image kind. Nothing here keeps state, and a block that fails the
 * length check yields no window.
 */
#include "sim/commands/scan_window_parse.h"

#include <vector>

namespace sim {

namespace {

// Big-endian reads that answer 0 for bytes the block does not hold.
class BigEndianReader {
public:
    // Holds only a view, so the block's bytes must outlive the reader.
    explicit BigEndianReader(std::span<const std::uint8_t> bytes) : m_bytes(bytes) {}
    std::uint8_t U8(std::size_t at) const { return at < m_bytes.size() ? m_bytes[at] : 0; }
    // Built from two checked single-byte reads, so a field cut by the end keeps the bytes that
    // exist: a last byte of 0x12 reads as 0x1200.
    std::uint16_t U16(std::size_t at) const { return static_cast<std::uint16_t>(U8(at) << 8 | U8(at + 1)); }
    std::uint32_t U32(std::size_t at) const { return static_cast<std::uint32_t>(U16(at)) << 16 | U16(at + 2); }

private:
    std::span<const std::uint8_t> m_bytes;
};

// Codes 2 and 4 both become dithered line art, so the original code can only be recovered from the
// window's raw bytes.
ImageKind KindOfNewCode(std::uint32_t code)
{
    switch (code) {
    case 1: return ImageKind::LineArt;
    case 2:
    case 4: return ImageKind::DitheredLineArt;
    case 16: return ImageKind::Gray;
    case 128: return ImageKind::Colour;
    default: return ImageKind::Unknown;
    }
}

ImageKind KindOfImageComp(std::uint8_t imageComp)
{
    switch (imageComp) {
    case 0: return ImageKind::LineArt;
    case 1: return ImageKind::DitheredLineArt;
    case 2: return ImageKind::Gray;
    case 5: return ImageKind::Colour;
    default: return ImageKind::Unknown;
    }
}

// An unknown kind gives 0 bits per pixel rather than rejecting the window.
std::uint8_t BitsPerPixelOf(ImageKind kind)
{
    switch (kind) {
    case ImageKind::LineArt:
    case ImageKind::DitheredLineArt: return 1;
    case ImageKind::Gray: return 8;
    case ImageKind::Colour: return 24;
    default: return 0;
    }
}

// Inverse of the line size: 324 bytes of line art are 2592 pixels, and so are 7776 bytes of
// colour. The classic caller passes at most 24 bits, so the multiplication by 8 cannot overflow.
std::uint32_t PixelsOfBytes(ImageKind kind, std::uint32_t bytesPerLine)
{
    switch (kind) {
    case ImageKind::LineArt:
    case ImageKind::DitheredLineArt: return bytesPerLine * 8;
    case ImageKind::Gray: return bytesPerLine;
    case ImageKind::Colour: return bytesPerLine / 3;
    default: return 0;
    }
}

// Unlike the image kind and compression mappings there is no unknown result; any unlisted code
// means the front side of the feeder.
WindowSource SourceOfNewCode(std::uint16_t code)
{
    switch (code) {
    case 0: return WindowSource::Flatbed;
    case 4: return WindowSource::FeederDuplex;
    case 5: return WindowSource::FeederBack;
    default: return WindowSource::FeederFront;
    }
}

// The order of the tests matters. Without bit 0x80 in adf the second byte is ignored; with it,
// duplex wins over back, so 0x80 with 0x18 gives FeederDuplex.
WindowSource SourceOfDescriptor(std::uint8_t adf, std::uint8_t setCapEx1)
{
    if ((adf & 0x80) == 0) return WindowSource::Flatbed;
    if ((setCapEx1 & 0x10) != 0) return WindowSource::FeederDuplex;
    if ((setCapEx1 & 0x08) != 0) return WindowSource::FeederBack;
    return WindowSource::FeederFront;
}

ImageCompression CompressionOfNewCode(std::uint8_t code)
{
    switch (code) {
    case 0: return ImageCompression::None;
    case 3: return ImageCompression::JPEG;
    case 4: return ImageCompression::JPEGFixedLength;
    default: return ImageCompression::Unknown;
    }
}

// Not interchangeable with the second generation's mapping: 3 means fixed-length JPEG here but
// plain JPEG there.
ImageCompression CompressionOfCompressType(std::uint8_t type)
{
    switch (type) {
    case 0: return ImageCompression::None;
    case 2: return ImageCompression::JPEG;
    case 3: return ImageCompression::JPEGFixedLength;
    default: return ImageCompression::Unknown;
    }
}

}  // namespace

std::optional<ScanWindow> ParseWindowNew(std::span<const std::uint8_t> block)
{
    const BigEndianReader in(block);
    // The announced length counts the whole block, bytes 0-4 included, so bytes 3-4 must hold 0x00
    // 0x60.
    if (block.size() != kWindowNewSize || in.U16(3) != kWindowNewSize) return std::nullopt;
    ScanWindow w;
    w.generation = ScanWindow::Generation::Second;
    w.xStart = in.U32(7);
    w.yStart = in.U32(11);
    w.width = in.U32(15);
    w.length = in.U32(19);
    w.xResolution = in.U16(23);
    w.yResolution = in.U16(25);
    w.pixelsPerLine = in.U32(27);
    w.lines = in.U32(31);
    w.bytesPerLine = in.U32(35);
    w.imageKind = KindOfNewCode(in.U32(39));
    w.bitsPerPixel = BitsPerPixelOf(w.imageKind);
    w.source = SourceOfNewCode(in.U16(43));
    w.compression = CompressionOfNewCode(in.U8(45));
    w.compressionArgument = in.U8(46);
    w.jpegQuality = in.U8(47);
    w.contrast = in.U8(50);
    w.brightness = in.U8(51);
    w.halftone = in.U8(52);
    w.highlight = in.U8(53);
    w.shadow = in.U8(54);
    w.inverted = (in.U8(55) & 0x01) != 0;
    w.threshold = in.U8(56);
    w.pagesPerJob = in.U16(57);
    w.backgroundLines = in.U8(59);
    w.doubleFeedDetection = (in.U8(62) & 0x10) != 0;
    w.raw.assign(block.begin(), block.end());
    return w;
}

std::optional<ScanWindow> ParseClassicWindow(std::span<const std::uint8_t> block)
{
    if (block.size() < kClassicWindowHeaderSize) return std::nullopt;
    const BigEndianReader header(block);
    const std::size_t descriptorLength = header.U16(6);
    // Here the announced length leaves out the header: a descriptor of 72 bytes needs a block of
    // exactly 80. Trailing bytes are refused as well as missing ones.
    if (descriptorLength + kClassicWindowHeaderSize != block.size()) return std::nullopt;
    // From here offsets count from the descriptor's start, so offset 2 is byte 10 of the block.
    const BigEndianReader d(block.subspan(kClassicWindowHeaderSize));
    ScanWindow w;
    w.generation = ScanWindow::Generation::Classic;
    w.xResolution = d.U16(2);
    w.yResolution = d.U16(4);
    w.xStart = d.U32(6);
    w.yStart = d.U32(10);
    w.width = d.U32(14);
    w.length = d.U32(18);
    w.brightness = d.U8(22);
    w.threshold = d.U8(23);
    w.contrast = d.U8(24);
    w.imageKind = KindOfImageComp(d.U8(25));
    w.bitsPerPixel = BitsPerPixelOf(w.imageKind);
    w.halftone = d.U16(27);
    w.inverted = (d.U8(29) & 0x80) != 0;
    w.compression = CompressionOfCompressType(d.U8(32));
    w.compressionArgument = d.U8(33);
    w.highlight = d.U8(43);
    w.shadow = d.U8(44);
    // The 24-bit count is split: byte 59 holds the top 8 bits and bytes 45-46 the rest. For
    // example 0x01 and 0x86A0 give 100000. The line count below is split the same way.
    w.bytesPerLine = static_cast<std::uint32_t>(d.U8(59)) << 16 | d.U16(45);
    w.lines = static_cast<std::uint32_t>(d.U8(60)) << 16 | d.U16(47);
    // Derived rather than read, so the image kind and bytes per line must already be set.
    w.pixelsPerLine = PixelsOfBytes(w.imageKind, w.bytesPerLine);
    w.source = SourceOfDescriptor(d.U8(42), d.U8(57));
    w.backgroundLines = d.U8(61);
    w.pagesPerJob = d.U8(62);
    w.doubleFeedDetection = (d.U8(63) & 0x10) != 0;
    w.jpegQuality = d.U8(65);  // the vendor extension, when the length reaches it
    // Keeps the header too, so offsets into raw are 8 higher than the descriptor offsets used
    // above.
    w.raw.assign(block.begin(), block.end());
    return w;
}

}  // namespace sim
