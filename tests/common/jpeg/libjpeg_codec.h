#pragma once

// libjpeg-turbo as the reference encoder and decoder of the tests.
#include <cstdint>
#include <string>
#include <vector>

namespace j82test {

using Bytes = std::vector<std::uint8_t>;

struct TestImage {
    int width = 0;
    int height = 0;
    int components = 0;  // 3 (RGB) or 1 (grey)
    Bytes pixels;        // interleaved, row by row
};

// A deterministic image with detail in every channel.
TestImage MakeTestImage(int width, int height, int components);

struct EncodeOptions {
    int lumaH = 1;  // sampling factors of the first component
    int lumaV = 1;
    const std::uint8_t* luminance = nullptr;    // 64 entries, natural order
    const std::uint8_t* chrominance = nullptr;  // 64 entries, natural order (colour)
    bool jfifMarker = true;
    Bytes app1;  // written as an APP1 segment when not empty
};

// The complete stream libjpeg writes for the image, with the standard
// Huffman tables and the given quantisation tables. Empty on failure.
Bytes EncodeWithLibjpeg(const TestImage& image, const EncodeOptions& options);

struct DecodeResult {
    bool ok = false;
    std::string error;
    long warnings = 0;
    int width = 0;
    int height = 0;
    int components = 0;
    int lumaH = 0;
    int lumaV = 0;
    std::uint16_t quant[2][64] = {};  // natural order, as libjpeg read them
    bool quantPresent[2] = {};
    std::vector<Bytes> app1;  // the APP1 segments' payloads
    Bytes pixels;
};

DecodeResult DecodeWithLibjpeg(const Bytes& stream);

// The libjpeg defaults for comparison: Huffman table `index` (0 luminance DC,
// 1 luminance AC, 2 chrominance DC, 3 chrominance AC) as counts and symbols,
// and the quantisation tables of a quality.
struct HuffmanDefinition {
    Bytes counts;  // 16
    Bytes symbols;
};
HuffmanDefinition LibjpegStandardHuffman(int index);
void LibjpegQualityTables(int quality, std::uint16_t luminance[64], std::uint16_t chrominance[64]);

}  // namespace j82test
