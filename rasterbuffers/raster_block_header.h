#pragma once

// The header in front of the raster blocks of a shared buffer, which holds
// the whole state of a block set, so that a set attached to the buffer in
// another process walks the same blocks. Little-endian, offsets in bytes:
//
//   0  4  magic "J82B"              24  4  reserve size
//   4  4  layout version (1)        28  4  front-side data bytes
//   8  4  header size               32  4  back-side data bytes
//  12  4  block size                36  4  room for each side's data
//  16  4  block count               40  8  buffer size
//  20  4  current block (-1: none)
//  48     one record per block: 4 fill level, then the description's
//         values (4 each, in DescriptorField order; its boundary is the
//         block's)
//
// The blocks follow the header, then the front-side and the back-side data.
// Another process may write anything into these bytes: the geometry is
// checked once against the buffer really held and kept by the reader, and
// every changing value is checked against it whenever it is read.
#include <cstddef>
#include <cstdint>

#include "platform/base/win_errors.h"
#include "platform/base/win_types.h"
#include "rasterbuffers/descriptor_fields.h"

namespace rasterbuffers {

inline constexpr std::uint32_t kHeaderMagic = 0x4238324A;  // "J82B"
inline constexpr std::uint32_t kHeaderVersion = 1;
inline constexpr std::size_t kFixedHeaderSize = 48;
inline constexpr std::size_t kBlockRecordSize = 4 + 4 * kDescriptorFieldCount;
static_assert(kFixedHeaderSize == 48, "the fixed part of the header is 48 bytes");
static_assert(kBlockRecordSize == 104, "a block's record is 104 bytes");
inline constexpr std::uint32_t kMaxBlockCount = 65536;
// Each side's background data: one line of the scanner's background.
inline constexpr std::uint32_t kSideDataCapacity = 256 * 1024;

// What a corrupt header answers.
inline constexpr HRESULT kBadHeader = HRESULT_FROM_WIN32(ERROR_INVALID_DATA);

enum class Side { Front = 0, Back = 1 };

struct BlockGeometry {
    std::uint32_t blockSize = 0;
    std::uint32_t blockCount = 0;
    std::uint32_t headerSize = 0;
    std::uint32_t sideDataCapacity = 0;
    std::uint64_t bufferSize = 0;

    std::uint64_t BlockOffset(std::uint32_t index) const
    {
        return headerSize + static_cast<std::uint64_t>(index) * blockSize;
    }
    std::uint64_t SideDataOffset(Side side) const
    {
        return BlockOffset(blockCount) + static_cast<std::uint64_t>(side) * sideDataCapacity;
    }
    bool operator==(const BlockGeometry&) const = default;
};

// The geometry of a new set; E_INVALIDARG for sizes below 1 or too large.
HRESULT PlanGeometry(LONG blockSize, LONG blockCount, BlockGeometry& geometry);

// Writes a fresh header: no current block, every record zero.
void WriteNewHeader(BYTE* header, const BlockGeometry& geometry);

// Reads and checks the geometry of the fixed part (kFixedHeaderSize bytes)
// of a buffer of heldSize bytes; kBadHeader when it is not a sound header.
HRESULT ReadGeometry(const BYTE* fixedPart, std::uint64_t heldSize, BlockGeometry& geometry);

// The changing values of a header whose geometry is known, each checked.
class BlockHeader {
public:
    BlockHeader(BYTE* header, const BlockGeometry& geometry) : m_header(header), m_geometry(geometry) {}

    // -1 or a block's index.
    HRESULT CurrentBlock(LONG& index) const;
    void SetCurrentBlock(LONG index);
    HRESULT FillLevel(std::uint32_t block, LONG& fillLevel) const;
    void SetFillLevel(std::uint32_t block, LONG fillLevel);
    LONG Value(std::uint32_t block, DescriptorField field) const;
    void SetValue(std::uint32_t block, DescriptorField field, LONG value);
    void SetReserveSize(LONG reserveSize);
    HRESULT SideDataSize(Side side, std::uint32_t& byteCount) const;
    void SetSideDataSize(Side side, std::uint32_t byteCount);

private:
    BYTE* Record(std::uint32_t block) const { return m_header + kFixedHeaderSize + block * kBlockRecordSize; }

    BYTE* m_header;
    BlockGeometry m_geometry;
};

}  // namespace rasterbuffers
