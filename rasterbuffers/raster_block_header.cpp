/*
 * Plans, writes and checks the layout of a shared buffer's header and gives access to the values
 * in it that change. A new set goes through PlanGeometry and WriteNewHeader; an attached one goes
 * through ReadGeometry, which recomputes the sizes from the stored counts and compares them.
 * Either way the resulting BlockGeometry is handed to BlockHeader, which uses it to bound the
 * indexes and lengths it reads. The setters store what they are given, so callers check ranges
 * first.
 */
#include "rasterbuffers/raster_block_header.h"

#include <cstring>
#include <limits>

#include "rasterbuffers/little_endian.h"

namespace rasterbuffers {

namespace {

// Byte offsets from the start of the header. They are part of the layout shared between processes,
// so both ends must agree on them.
constexpr std::size_t kMagicAt = 0;
constexpr std::size_t kVersionAt = 4;
constexpr std::size_t kHeaderSizeAt = 8;
constexpr std::size_t kBlockSizeAt = 12;
constexpr std::size_t kBlockCountAt = 16;
constexpr std::size_t kCurrentBlockAt = 20;
constexpr std::size_t kReserveSizeAt = 24;
constexpr std::size_t kFrontSizeAt = 28;
constexpr std::size_t kBackSizeAt = 32;
constexpr std::size_t kSideCapacityAt = 36;
constexpr std::size_t kBufferSizeAt = 40;
static_assert(kBufferSizeAt + 8 == kFixedHeaderSize);

// Offsets inside one block's record, counted from where Record points.
constexpr std::size_t kFillLevelAt = 0;
constexpr std::size_t kValuesAt = 4;

// The largest buffer a set spans (1 TiB), far below where sums overflow.
constexpr std::uint64_t kMaxBufferSize = std::uint64_t{1} << 40;

// Widened to 64 bits before multiplying, since the product can pass 32 bits. Four blocks of 65536
// bytes with 256 KiB per side give 464 + 262144 + 524288 = 786896.
std::uint64_t BufferSizeOf(std::uint32_t headerSize, std::uint32_t blockSize, std::uint32_t blockCount,
                           std::uint32_t sideCapacity)
{
    return headerSize + static_cast<std::uint64_t>(blockSize) * blockCount +
           2 * static_cast<std::uint64_t>(sideCapacity);
}

// The count must already be within kMaxBlockCount, so that the narrowing loses nothing: 65536
// blocks need 48 + 65536 * 104 = 6815792 bytes.
std::uint32_t HeaderSizeOf(std::uint32_t blockCount)
{
    return static_cast<std::uint32_t>(kFixedHeaderSize + static_cast<std::uint64_t>(blockCount) * kBlockRecordSize);
}

std::size_t SideSizeAt(Side side) { return side == Side::Front ? kFrontSizeAt : kBackSizeAt; }

}  // namespace

HRESULT PlanGeometry(LONG blockSize, LONG blockCount, BlockGeometry& geometry)
{
    if (blockSize < 1 || blockCount < 1 || static_cast<std::uint64_t>(blockCount) > kMaxBlockCount) return E_INVALIDARG;
    BlockGeometry planned;
    planned.blockSize = static_cast<std::uint32_t>(blockSize);
    planned.blockCount = static_cast<std::uint32_t>(blockCount);
    planned.headerSize = HeaderSizeOf(planned.blockCount);
    planned.sideDataCapacity = kSideDataCapacity;
    planned.bufferSize = BufferSizeOf(planned.headerSize, planned.blockSize, planned.blockCount, kSideDataCapacity);
    // The output is assigned only after this test, so a refused plan leaves the caller's geometry
    // as it was.
    if (planned.bufferSize > kMaxBufferSize) return E_INVALIDARG;
    geometry = planned;
    return S_OK;
}

void WriteNewHeader(BYTE* header, const BlockGeometry& geometry)
{
    // Clearing first also zeroes the reserve size and both side lengths, which are not written
    // below.
    std::memset(header, 0, geometry.headerSize);
    PutLe32(header + kMagicAt, kHeaderMagic);
    PutLe32(header + kVersionAt, kHeaderVersion);
    PutLe32(header + kHeaderSizeAt, geometry.headerSize);
    PutLe32(header + kBlockSizeAt, geometry.blockSize);
    PutLe32(header + kBlockCountAt, geometry.blockCount);
    PutLe32(header + kCurrentBlockAt, static_cast<std::uint32_t>(-1));
    PutLe32(header + kSideCapacityAt, geometry.sideDataCapacity);
    PutLe64(header + kBufferSizeAt, geometry.bufferSize);
}

HRESULT ReadGeometry(const BYTE* fixedPart, std::uint64_t heldSize, BlockGeometry& geometry)
{
    if (GetLe32(fixedPart + kMagicAt) != kHeaderMagic || GetLe32(fixedPart + kVersionAt) != kHeaderVersion)
        return kBadHeader;
    BlockGeometry read;
    read.headerSize = GetLe32(fixedPart + kHeaderSizeAt);
    read.blockSize = GetLe32(fixedPart + kBlockSizeAt);
    read.blockCount = GetLe32(fixedPart + kBlockCountAt);
    read.sideDataCapacity = GetLe32(fixedPart + kSideCapacityAt);
    read.bufferSize = GetLe64(fixedPart + kBufferSizeAt);
    // Tested before HeaderSizeOf multiplies the count, which relies on this limit.
    if (read.blockCount < 1 || read.blockCount > kMaxBlockCount) return kBadHeader;
    if (read.blockSize < 1 || read.blockSize > static_cast<std::uint32_t>(std::numeric_limits<LONG>::max()))
        return kBadHeader;
    // A capacity below the constant is accepted; the stored one then fixes where the back side's
    // data starts.
    if (read.sideDataCapacity > kSideDataCapacity) return kBadHeader;
    if (read.headerSize != HeaderSizeOf(read.blockCount)) return kBadHeader;
    // The exact match ties every offset derived from the geometry to the buffer's end, and
    // heldSize ties that end to the memory really there.
    if (read.bufferSize != BufferSizeOf(read.headerSize, read.blockSize, read.blockCount, read.sideDataCapacity) ||
        read.bufferSize > kMaxBufferSize || read.bufferSize > heldSize)
        return kBadHeader;
    geometry = read;
    return S_OK;
}

HRESULT BlockHeader::CurrentBlock(LONG& index) const
{
    // Read as signed so that the stored 0xFFFFFFFF becomes -1 again. With four blocks, -1 to 3
    // pass.
    const auto read = static_cast<std::int32_t>(GetLe32(m_header + kCurrentBlockAt));
    if (read < -1 || (read >= 0 && static_cast<std::uint32_t>(read) >= m_geometry.blockCount)) return kBadHeader;
    index = read;
    return S_OK;
}

void BlockHeader::SetCurrentBlock(LONG index)
{
    PutLe32(m_header + kCurrentBlockAt, static_cast<std::uint32_t>(index));
}

HRESULT BlockHeader::FillLevel(std::uint32_t block, LONG& fillLevel) const
{
    const std::uint32_t read = GetLe32(Record(block) + kFillLevelAt);
    // A level equal to the block size is a full block. The bound also keeps the cast to LONG from
    // turning negative.
    if (read > m_geometry.blockSize) return kBadHeader;
    fillLevel = static_cast<LONG>(read);
    return S_OK;
}

void BlockHeader::SetFillLevel(std::uint32_t block, LONG fillLevel)
{
    PutLe32(Record(block) + kFillLevelAt, static_cast<std::uint32_t>(fillLevel));
}

LONG BlockHeader::Value(std::uint32_t block, DescriptorField field) const
{
    // Any 32-bit pattern is returned, sign kept. For block 2 and field index 3 the bytes start at
    // 48 + 2 * 104 + 4 + 12 = 272.
    return static_cast<LONG>(static_cast<std::int32_t>(GetLe32(Record(block) + kValuesAt + 4 * IndexOf(field))));
}

void BlockHeader::SetValue(std::uint32_t block, DescriptorField field, LONG value)
{
    PutLe32(Record(block) + kValuesAt + 4 * IndexOf(field), static_cast<std::uint32_t>(value));
}

void BlockHeader::SetReserveSize(LONG reserveSize)
{
    PutLe32(m_header + kReserveSizeAt, static_cast<std::uint32_t>(reserveSize));
}

HRESULT BlockHeader::SideDataSize(Side side, std::uint32_t& byteCount) const
{
    const std::uint32_t read = GetLe32(m_header + SideSizeAt(side));
    if (read > m_geometry.sideDataCapacity) return kBadHeader;
    byteCount = read;
    return S_OK;
}

void BlockHeader::SetSideDataSize(Side side, std::uint32_t byteCount)
{
    PutLe32(m_header + SideSizeAt(side), byteCount);
}

}  // namespace rasterbuffers
