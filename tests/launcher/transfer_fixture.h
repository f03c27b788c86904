#pragma once

// Pages of a known pattern for the scripted source, and what the launcher
// must receive for them: every pixel's red, green and blue tell its page,
// line and column, and the line padding is 0xEE.
#include <cstdint>
#include <string>
#include <vector>

#include "launcher/twain_wrap.h"
#include "tests/fakes/twain_source/fake_twain_source.h"

namespace launchertest {

inline TW_UINT32 PatternValue(int page, int channel, int x, int y)
{
    return static_cast<TW_UINT32>((page * 61 + channel * 17 + x * 5 + y * 3) & 0xFFFF);
}

inline size_t PixelBytes(int width, int bitsPerPixel) { return static_cast<size_t>((width * bitsPerPixel + 7) / 8); }
inline size_t LineBytes(int width, int bitsPerPixel) { return (PixelBytes(width, bitsPerPixel) + 3) / 4 * 4; }

// An uncompressed colour page of width × length pixels in 24 or 48 bits, as
// the source sends it (RGB) or as the launcher must get it (BGR), in lines
// of lineBytes (0: padded to 32-bit words) filled up with padding.
inline std::vector<unsigned char> PatternPage(int page, int width, int length, int bitsPerPixel, bool launcherOrder,
                                              size_t lineBytes = 0, unsigned char padding = 0xEE)
{
    if (lineBytes == 0) lineBytes = LineBytes(width, bitsPerPixel);
    const int channelBytes = bitsPerPixel / 24;
    std::vector<unsigned char> bytes(lineBytes * static_cast<size_t>(length), padding);
    for (int y = 0; y < length; ++y) {
        for (int x = 0; x < width; ++x) {
            for (int c = 0; c < 3; ++c) {
                const int slot = launcherOrder ? 2 - c : c;
                const TW_UINT32 value = PatternValue(page, c, x, y);
                unsigned char* at = bytes.data() + static_cast<size_t>(y) * lineBytes +
                                    static_cast<size_t>((x * 3 + slot) * channelBytes);
                at[0] = static_cast<unsigned char>(value);
                if (channelBytes == 2) at[1] = static_cast<unsigned char>(value >> 8);
            }
        }
    }
    return bytes;
}

inline FakePage ColourPage(int page, int width, int length, int bitsPerPixel)
{
    FakePage fake;
    fake.width = width;
    fake.length = length;
    fake.bitsPerPixel = static_cast<TW_INT16>(bitsPerPixel);
    fake.pixelType = TWPT_RGB;
    fake.data = PatternPage(page, width, length, bitsPerPixel, false);
    return fake;
}

// The same page as a source with rows of its own length sends it.
inline FakePage ColourPageWithRows(int page, int width, int length, int bitsPerPixel, TW_UINT32 rowBytes)
{
    FakePage fake = ColourPage(page, width, length, bitsPerPixel);
    fake.data = PatternPage(page, width, length, bitsPerPixel, false, rowBytes);
    fake.bytesPerRow = rowBytes;
    return fake;
}

// A JPEG page: its bytes are whatever the stream holds, never rearranged.
inline FakePage JpegPage(int width, int length)
{
    FakePage fake;
    fake.width = width;
    fake.length = length;
    fake.bitsPerPixel = 24;
    fake.pixelType = TWPT_RGB;
    fake.compression = TWCP_JPEG;
    fake.data = {0xFF, 0xD8, 0xFF, 0xE0, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0xFF, 0xD9};
    return fake;
}

inline FakeInfo Number(std::int64_t value) { return FakeInfo{TWTY_UINT32, value, {}}; }
inline FakeInfo Text(const std::string& bytes) { return FakeInfo{TWTY_HANDLE, 0, bytes}; }

}  // namespace launchertest
