/*
 * Runs a set of raster blocks on one shared buffer, keeping only views, the checked geometry and
 * the parts handed out in the object itself. Initialize or AttachBuffer must succeed first, and
 * both install their buffer through TakeLocked. FirstBlock and NextBlock then store the current
 * index in the shared header, and the methods for parts, fill level and description look it up
 * there through CurrentLocked. Methods whose names end in Locked expect the caller to hold m_lock.
 * Replacing the buffer ends the life of every part pointer handed out before.
 */
#include "rasterbuffers/raster_blocks.h"

#include <algorithm>
#include <cstring>

#include "platform/base/mutex.h"
#include "rasterbuffers/vbuffer.h"

namespace rasterbuffers {

// ATL calls this once the last reference is gone, so the views and the buffer reference go before
// the object does.
void CRasterBlocks::FinalRelease()
{
    platform::MutexLock guard(m_lock);
    ReleaseLocked();
}

// Returns the object to its state before any buffer; calling it with no buffer is harmless.
void CRasterBlocks::ReleaseLocked()
{
    if (m_buffer != nullptr) {
        // Both views go back before Release, which may destroy the buffer that made them.
        if (m_blocks != nullptr) m_buffer->Unmap(m_blocks);
        if (m_header != nullptr) m_buffer->Unmap(m_header);
        m_buffer->Release();
    }
    // The parts pointed into the view just unmapped, so a later ReleaseBlockPart for one of them
    // answers E_INVALIDARG.
    m_parts.clear();
    m_blocks = nullptr;
    m_header = nullptr;
    m_buffer = nullptr;
    m_geometry = BlockGeometry{};
}

// Takes its own reference to the buffer and takes over the header view, which ReleaseLocked will
// unmap. The view of the blocks stays null until MapBlockPart needs it.
void CRasterBlocks::TakeLocked(IVBuffer* buffer, BYTE* header, const BlockGeometry& geometry)
{
    // The reference comes first because buffer may be the one already held, and ReleaseLocked
    // could otherwise drop its last reference.
    buffer->AddRef();
    ReleaseLocked();
    m_buffer = buffer;
    m_header = header;
    m_geometry = geometry;
}

// Maps in two steps, since the header's full length is known only from its fixed part: 48 bytes
// first, then, for four blocks, 464. On success the caller owns the view in header and must unmap
// it or pass it to TakeLocked.
HRESULT CRasterBlocks::MapHeader(IVBuffer* buffer, BYTE*& header, BlockGeometry& geometry)
{
    LONGLONG held = 0;
    HRESULT hr = buffer->GetSize(&held);
    if (FAILED(hr)) return hr;
    // A shorter buffer has no complete fixed part to read.
    if (held < static_cast<LONGLONG>(kFixedHeaderSize)) return kBadHeader;
    BYTE* fixedPart = nullptr;
    hr = buffer->Map(0, kFixedHeaderSize, &fixedPart);
    if (FAILED(hr)) return hr;
    if (fixedPart == nullptr) return E_OUTOFMEMORY;
    BlockGeometry first;
    hr = ReadGeometry(fixedPart, static_cast<std::uint64_t>(held), first);
    // Unmapped before the result is tested, so a bad header does not leave the view behind.
    buffer->Unmap(fixedPart);
    if (FAILED(hr)) return hr;
    BYTE* whole = nullptr;
    hr = buffer->Map(0, first.headerSize, &whole);
    if (FAILED(hr)) return hr;
    if (whole == nullptr) return E_OUTOFMEMORY;
    // Read again from the view kept: the bytes may have changed meanwhile.
    BlockGeometry again;
    hr = ReadGeometry(whole, static_cast<std::uint64_t>(held), again);
    // The view is only as long as the first reading said. If the count went from 4 to 8 in
    // between, the records would need 880 bytes where 464 are mapped, so any difference is
    // refused.
    if (FAILED(hr) || !(again == first)) {
        buffer->Unmap(whole);
        return FAILED(hr) ? hr : kBadHeader;
    }
    header = whole;
    geometry = again;
    return S_OK;
}

// Builds the new buffer completely before touching the object, so a failure leaves the earlier
// buffer and its parts in use.
HRESULT CRasterBlocks::Initialize(LONG blockSize, LONG blockCount)
{
    BlockGeometry geometry;
    HRESULT hr = PlanGeometry(blockSize, blockCount, geometry);
    if (FAILED(hr)) return hr;
    CComObject<CVBuffer>* made = nullptr;
    hr = CComObject<CVBuffer>::CreateInstance(&made);
    if (FAILED(hr)) return hr;
    // CreateInstance hands out an object with no references. This one covers the work here and is
    // given back at the end; after success the reference from TakeLocked remains, after failure
    // the buffer goes.
    made->AddRef();
    hr = made->Create(static_cast<LONGLONG>(geometry.bufferSize), nullptr);
    BYTE* header = nullptr;
    if (SUCCEEDED(hr)) hr = made->Map(0, geometry.headerSize, &header);
    if (SUCCEEDED(hr)) {
        // Filled in before TakeLocked, so other callers of this object never see a half-written
        // header.
        WriteNewHeader(header, geometry);
        platform::MutexLock guard(m_lock);
        TakeLocked(made, header, geometry);
    }
    made->Release();
    return hr;
}

// The header is mapped and checked before the lock is taken, so a buffer that is refused changes
// nothing here.
HRESULT CRasterBlocks::AttachBuffer(IVBuffer* buffer)
{
    if (buffer == nullptr) return E_POINTER;
    BYTE* header = nullptr;
    BlockGeometry geometry;
    const HRESULT hr = MapHeader(buffer, header, geometry);
    if (FAILED(hr)) return hr;
    platform::MutexLock guard(m_lock);
    // Compares the interface pointer, so another object for the same memory counts as a new
    // buffer. Parts already handed out stay valid on this path; if the layout differs, they are
    // dropped with the old views.
    if (buffer == m_buffer && geometry == m_geometry) {
        // The buffer attached already, laid out as it was: the views of its
        // header and blocks stay, with the pages they have faulted in.
        buffer->Unmap(header);
        return S_OK;
    }
    TakeLocked(buffer, header, geometry);
    return S_OK;
}

// The caller gets a reference of its own and must release it. With no buffer the output is null.
HRESULT CRasterBlocks::GetBuffer(IVBuffer** buffer)
{
    if (buffer == nullptr) return E_POINTER;
    platform::MutexLock guard(m_lock);
    *buffer = m_buffer;
    if (m_buffer == nullptr) return E_UNEXPECTED;
    m_buffer->AddRef();
    return S_OK;
}

// Answers from the geometry kept at attach time, not from the shared bytes. With no buffer the
// output is 0 beside the failure code.
HRESULT CRasterBlocks::GetBlockCount(LONG* blockCount)
{
    if (blockCount == nullptr) return E_POINTER;
    platform::MutexLock guard(m_lock);
    *blockCount = static_cast<LONG>(m_geometry.blockCount);
    return m_header != nullptr ? S_OK : E_UNEXPECTED;
}

HRESULT CRasterBlocks::GetBlockSize(LONG* blockSize)
{
    if (blockSize == nullptr) return E_POINTER;
    platform::MutexLock guard(m_lock);
    *blockSize = static_cast<LONG>(m_geometry.blockSize);
    return m_header != nullptr ? S_OK : E_UNEXPECTED;
}

// This is also the offset of block 0 in the buffer.
HRESULT CRasterBlocks::GetHeaderSize(LONG* headerSize)
{
    if (headerSize == nullptr) return E_POINTER;
    platform::MutexLock guard(m_lock);
    *headerSize = static_cast<LONG>(m_geometry.headerSize);
    return m_header != nullptr ? S_OK : E_UNEXPECTED;
}

HRESULT CRasterBlocks::FirstBlock()
{
    platform::MutexLock guard(m_lock);
    if (m_header == nullptr) return E_UNEXPECTED;
    // Index 0 exists in every accepted geometry, as the count is at least 1. The old index is not
    // read, so this works even when the stored one is out of range.
    HeaderLocked().SetCurrentBlock(0);
    return S_OK;
}

// Starting from -1 this moves to block 0, so a new set can be walked without FirstBlock.
HRESULT CRasterBlocks::NextBlock()
{
    platform::MutexLock guard(m_lock);
    if (m_header == nullptr) return E_UNEXPECTED;
    LONG current = -1;
    const HRESULT hr = HeaderLocked().CurrentBlock(current);
    if (FAILED(hr)) return hr;
    // At the end the index stays on the last block: with four blocks, 3 + 1 reaches the count and
    // S_FALSE leaves 3 in the header.
    if (static_cast<std::uint32_t>(current + 1) >= m_geometry.blockCount) return S_FALSE;
    HeaderLocked().SetCurrentBlock(current + 1);
    return S_OK;
}

HRESULT CRasterBlocks::GetCurrentBlock(LONG* index)
{
    if (index == nullptr) return E_POINTER;
    *index = -1;
    platform::MutexLock guard(m_lock);
    if (m_header == nullptr) return E_UNEXPECTED;
    // A result of -1 with S_OK means before the first block. A corrupt index fails and leaves the
    // -1 set above.
    return HeaderLocked().CurrentBlock(*index);
}

// On success the block is below the block count, which keeps Record and BlockOffset inside the
// buffer. Unlike GetCurrentBlock, it treats -1 as a failure.
HRESULT CRasterBlocks::CurrentLocked(std::uint32_t& block) const
{
    if (m_header == nullptr) return E_UNEXPECTED;
    LONG current = -1;
    const HRESULT hr = HeaderLocked().CurrentBlock(current);
    if (FAILED(hr)) return hr;
    if (current < 0) return E_UNEXPECTED;
    block = static_cast<std::uint32_t>(current);
    return S_OK;
}

HRESULT CRasterBlocks::MapBlockPart(LONG offset, LONG size, BYTE** pointer)
{
    if (pointer == nullptr) return E_POINTER;
    *pointer = nullptr;
    platform::MutexLock guard(m_lock);
    std::uint32_t block = 0;
    HRESULT hr = CurrentLocked(block);
    if (FAILED(hr)) return hr;
    // The signs are tested before the casts, and the sum is taken in 64 bits so it cannot wrap. In
    // a block of 65536 bytes, offset 65000 with size 536 passes and with 537 fails.
    if (offset < 0 || size < 1 ||
        static_cast<std::uint64_t>(offset) + static_cast<std::uint64_t>(size) > m_geometry.blockSize)
        return E_INVALIDARG;
    if (m_blocks == nullptr) {
        BYTE* blocks = nullptr;
        // Covers all the blocks but neither the header nor the side data; four blocks of 65536
        // bytes make 262144.
        hr = m_buffer->Map(
            static_cast<LONGLONG>(m_geometry.BlockOffset(0)),
            static_cast<LONGLONG>(m_geometry.BlockOffset(m_geometry.blockCount) - m_geometry.BlockOffset(0)), &blocks);
        if (FAILED(hr)) return hr;
        if (blocks == nullptr) return E_OUTOFMEMORY;
        m_blocks = blocks;
    }
    // The view begins at block 0, so the header's length is taken off again. With blocks of 65536
    // bytes, offset 100 in block 2 lies 131172 bytes into the view.
    BYTE* part = m_blocks + (m_geometry.BlockOffset(block) - m_geometry.BlockOffset(0)) + offset;
    // The same part may be asked for twice; the multiset then holds two entries, and each needs
    // its own release.
    m_parts.insert(part);
    *pointer = part;
    return S_OK;
}

// Only ends the bookkeeping for one request, as the view stays mapped. A pointer that was not
// handed out, null included, is refused.
HRESULT CRasterBlocks::ReleaseBlockPart(BYTE* pointer)
{
    platform::MutexLock guard(m_lock);
    auto it = m_parts.find(pointer);
    if (it == m_parts.end()) return E_INVALIDARG;
    // Erasing through the iterator removes one entry; erasing by value would drop every request
    // for the same address.
    m_parts.erase(it);
    return S_OK;
}

HRESULT CRasterBlocks::GetFillLevel(LONG* fillLevel)
{
    if (fillLevel == nullptr) return E_POINTER;
    platform::MutexLock guard(m_lock);
    std::uint32_t block = 0;
    const HRESULT hr = CurrentLocked(block);
    return FAILED(hr) ? hr : HeaderLocked().FillLevel(block, *fillLevel);
}

HRESULT CRasterBlocks::SetFillLevel(LONG fillLevel)
{
    platform::MutexLock guard(m_lock);
    std::uint32_t block = 0;
    const HRESULT hr = CurrentLocked(block);
    if (FAILED(hr)) return hr;
    // Checked here because the header's setter is not: -1 would be stored as 4294967295 and make
    // the next read fail.
    if (fillLevel < 0 || static_cast<std::uint32_t>(fillLevel) > m_geometry.blockSize) return E_INVALIDARG;
    HeaderLocked().SetFillLevel(block, fillLevel);
    return S_OK;
}

HRESULT CRasterBlocks::GetBoundary(LONG* boundary)
{
    if (boundary == nullptr) return E_POINTER;
    return ReadField(DescriptorField::Boundary, *boundary);
}

// The value is stored without a range check, in the same slot that the description uses.
HRESULT CRasterBlocks::SetBoundary(LONG boundary) { return WriteField(DescriptorField::Boundary, boundary); }

// One value for the whole set, so it needs a buffer but no current block.
HRESULT CRasterBlocks::SetReserveSize(LONG reserveSize)
{
    platform::MutexLock guard(m_lock);
    if (m_header == nullptr) return E_UNEXPECTED;
    if (reserveSize < 0 || static_cast<std::uint32_t>(reserveSize) > m_geometry.blockSize) return E_INVALIDARG;
    HeaderLocked().SetReserveSize(reserveSize);
    return S_OK;
}

HRESULT CRasterBlocks::SideDataSize(Side side, LONG* byteCount)
{
    if (byteCount == nullptr) return E_POINTER;
    *byteCount = 0;
    platform::MutexLock guard(m_lock);
    if (m_header == nullptr) return E_UNEXPECTED;
    std::uint32_t size = 0;
    // Read into a local so that a corrupt length leaves the caller with 0.
    const HRESULT hr = HeaderLocked().SideDataSize(side, size);
    if (SUCCEEDED(hr)) *byteCount = static_cast<LONG>(size);
    return hr;
}

// Copies from the start of the side's data, at most bufferSize bytes, and reports the number
// through copied, which may be null.
HRESULT CRasterBlocks::GetSideData(Side side, BYTE* buffer, LONG bufferSize, LONG* copied)
{
    if (copied != nullptr) *copied = 0;
    if (bufferSize < 0) return E_INVALIDARG;
    platform::MutexLock guard(m_lock);
    if (m_header == nullptr) return E_UNEXPECTED;
    std::uint32_t size = 0;
    HRESULT hr = HeaderLocked().SideDataSize(side, size);
    if (FAILED(hr)) return hr;
    // With 5000 bytes stored and room for 4096, the caller gets 4096 and S_OK; the full length
    // comes from SideDataSize.
    const std::uint32_t count = std::min(size, static_cast<std::uint32_t>(bufferSize));
    // Nothing to copy succeeds even with a null buffer, and no empty range is mapped.
    if (count == 0) return S_OK;
    if (buffer == nullptr) return E_POINTER;
    BYTE* view = nullptr;
    hr = m_buffer->Map(static_cast<LONGLONG>(m_geometry.SideDataOffset(side)), count, &view);
    if (FAILED(hr)) return hr;
    if (view == nullptr) return E_OUTOFMEMORY;
    std::memcpy(buffer, view, count);
    m_buffer->Unmap(view);
    if (copied != nullptr) *copied = static_cast<LONG>(count);
    return S_OK;
}

// A count of 0 empties the side, and data may then be null.
HRESULT CRasterBlocks::SetSideData(Side side, const BYTE* data, LONG byteCount)
{
    if (byteCount < 0) return E_INVALIDARG;
    if (data == nullptr && byteCount > 0) return E_POINTER;
    platform::MutexLock guard(m_lock);
    if (m_header == nullptr) return E_UNEXPECTED;
    // The limit is the attached buffer's own capacity, which can be lower than kSideDataCapacity.
    if (static_cast<std::uint32_t>(byteCount) > m_geometry.sideDataCapacity) return E_OUTOFMEMORY;
    if (byteCount > 0) {
        BYTE* view = nullptr;
        const HRESULT hr = m_buffer->Map(static_cast<LONGLONG>(m_geometry.SideDataOffset(side)), byteCount, &view);
        if (FAILED(hr)) return hr;
        if (view == nullptr) return E_OUTOFMEMORY;
        std::memcpy(view, data, static_cast<std::size_t>(byteCount));
        m_buffer->Unmap(view);
    }
    // Written last, so a failed Map leaves the old length with the old bytes.
    HeaderLocked().SetSideDataSize(side, static_cast<std::uint32_t>(byteCount));
    return S_OK;
}

HRESULT CRasterBlocks::GetFrontDataSize(LONG* byteCount) { return SideDataSize(Side::Front, byteCount); }
HRESULT CRasterBlocks::GetBackDataSize(LONG* byteCount) { return SideDataSize(Side::Back, byteCount); }

HRESULT CRasterBlocks::GetFrontData(BYTE* buffer, LONG bufferSize, LONG* copied)
{
    return GetSideData(Side::Front, buffer, bufferSize, copied);
}

HRESULT CRasterBlocks::GetBackData(BYTE* buffer, LONG bufferSize, LONG* copied)
{
    return GetSideData(Side::Back, buffer, bufferSize, copied);
}

HRESULT CRasterBlocks::SetFrontData(BYTE* data, LONG byteCount) { return SetSideData(Side::Front, data, byteCount); }
HRESULT CRasterBlocks::SetBackData(BYTE* data, LONG byteCount) { return SetSideData(Side::Back, data, byteCount); }

// Reads every field under one lock, so another caller of this object cannot move to a different
// block halfway.
HRESULT CRasterBlocks::ReadValues(DescriptorValues& values)
{
    platform::MutexLock guard(m_lock);
    std::uint32_t block = 0;
    const HRESULT hr = CurrentLocked(block);
    if (FAILED(hr)) return hr;
    const BlockHeader header = HeaderLocked();
    for (std::size_t i = 0; i < kDescriptorFieldCount; ++i)
        values[i] = header.Value(block, static_cast<DescriptorField>(i));
    return S_OK;
}

// Replaces the boundary along with the rest of the description; the fill level, stored ahead of
// these values, is kept.
HRESULT CRasterBlocks::WriteValues(const DescriptorValues& values)
{
    platform::MutexLock guard(m_lock);
    std::uint32_t block = 0;
    const HRESULT hr = CurrentLocked(block);
    if (FAILED(hr)) return hr;
    BlockHeader header = HeaderLocked();
    for (std::size_t i = 0; i < kDescriptorFieldCount; ++i)
        header.SetValue(block, static_cast<DescriptorField>(i), values[i]);
    return S_OK;
}

// On failure value is left as the caller had it.
HRESULT CRasterBlocks::ReadField(DescriptorField field, LONG& value)
{
    platform::MutexLock guard(m_lock);
    std::uint32_t block = 0;
    const HRESULT hr = CurrentLocked(block);
    if (SUCCEEDED(hr)) value = HeaderLocked().Value(block, field);
    return hr;
}

HRESULT CRasterBlocks::WriteField(DescriptorField field, LONG value)
{
    platform::MutexLock guard(m_lock);
    std::uint32_t block = 0;
    const HRESULT hr = CurrentLocked(block);
    if (SUCCEEDED(hr)) HeaderLocked().SetValue(block, field, value);
    return hr;
}

}  // namespace rasterbuffers
