#pragma once

// Test doubles of the shared raster-buffer components, served in the test
// process by registered class objects: named buffers held in this process,
// a block set that walks the blocks of such a buffer and records each
// block's fill level, boundary and description, and chunk descriptors that
// keep what is set on them.
#include <memory>
#include <string>
#include <vector>

#include "platform/windows.h"

namespace hal_doubles {

// Every value of a descriptor, in the order of its interface.
struct Description {
    LONG compression = 0, pixels = 0, interleave = 0, alignment = 0, lineOrder = 0, pixelOrder = 0, pixelGender = 0,
         bitOrder = 0, bytesPerLine = 0, page = 0, image = 0, side = 0, lineOffset = 0, numberOfLines = 0, left = 0,
         top = 0, width = 0, length = 0, xResolution = 0, yResolution = 0, errorCode = 0, boundary = 0,
         bitsPerPixel = 0, linesPerSide = 0, sideOrder = 0;
};

struct Block {
    LONG fillLevel = 0;
    LONG boundary = 0;
    bool walked = false;
    Description description;
};

struct Buffer {
    std::u16string name;
    std::vector<BYTE> bytes;
    // A block set's layout: blocks of blockSize bytes from byte 0.
    LONG blockSize = 0;
    std::vector<Block> blocks;
    std::vector<LONG> reserveSizes;
    // Parts of blocks and views handed out and not yet given back.
    LONG outstandingParts = 0;
    LONG outstandingViews = 0;
};

// A plain named buffer, and one laid out as blockCount blocks.
std::shared_ptr<Buffer> CreateBuffer(const std::u16string& name, size_t size);
std::shared_ptr<Buffer> CreateBlockBuffer(const std::u16string& name, LONG blockSize, LONG blockCount);
std::shared_ptr<Buffer> FindBuffer(const std::u16string& name);

// What a block set's Initialize was last asked for (0, 0 before any).
struct Initialization {
    LONG blockSize = 0;
    LONG blockCount = 0;
};
Initialization LastInitialization();

// Registers the three classes for this process (and forgets every buffer);
// the block set answers IRasterBlockInfo with the header size unless
// withBlockInfo is false. Revoked by the destructor.
class RegisteredDoubles {
public:
    explicit RegisteredDoubles(bool withBlockInfo = true, LONG headerSize = 0);
    ~RegisteredDoubles();
    RegisteredDoubles(const RegisteredDoubles&) = delete;
    RegisteredDoubles& operator=(const RegisteredDoubles&) = delete;

private:
    std::vector<DWORD> m_cookies;
};

// Live double objects (every one released when this is 0).
LONG LiveObjects();
// Double objects made so far in this process.
LONG ObjectsMade();

}  // namespace hal_doubles
