#pragma once

// What the client needs of a chunk's metadata document: which page and side
// the chunk belongs to and how its image is laid out.
#include <string>

namespace j82scan {

struct ChunkMetadata {
    int page = 0;
    std::string side;         // "Front" or "Back"
    std::string compression;  // "None" or a JPEG form
    std::string pixels;       // "RGB", "BGR", "SingleChannel", ...
    std::string pixelGender;  // "BlackIsZero" or "WhiteIsZero"
    int bitsPerPixel = 0;
    int bytesPerLine = 0;
    int width = 0;
    int xResolution = 0;  // dpi across and down; they differ at 200 dpi
    int yResolution = 0;
    // Line art sent as grey: the threshold that makes it black and white
    // (-1 when the chunk is what it says).
    int bwThreshold = -1;
    bool Jpeg() const { return !compression.empty() && compression != "None"; }
};

// False when the document is not a chunk's metadata.
bool ParseChunkMetadata(const std::u16string& document, ChunkMetadata& metadata);

}  // namespace j82scan
