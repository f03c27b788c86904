#pragma once

// RasterBlocks: blocks of one fixed size in a shared buffer, with the set's
// whole state in the buffer's header (raster_block_header.h). The object
// also answers IRasterBlockDescriptor for the current block's description
// (whose boundary is the block's) and IRasterBlockInfo. Free threaded: one
// lock guards the object's fields; the shared bytes are the buffer's.
#include <set>

#include "platform/base/mutex.h"
#include "platform/com/atl/atl.h"
#include "rasterbuffers/descriptor_methods.h"
#include "rasterbuffers/raster_block_header.h"
#include "rasterbuffers/raster_blocks_interfaces.h"

namespace rasterbuffers {

class CRasterBlocks : public CComObjectRootEx<CComMultiThreadModel>,
                      public IDispatchImpl<IRasterBlocks, &IID_IRasterBlocks>,
                      public DescriptorMethods<CRasterBlocks>,
                      public IDispatchImpl<IRasterBlockInfo, &IID_IRasterBlockInfo> {
public:
    BEGIN_COM_MAP(CRasterBlocks)
        COM_INTERFACE_ENTRY(IRasterBlocks)
        COM_INTERFACE_ENTRY2(IDispatch, IRasterBlocks)
        COM_INTERFACE_ENTRY(IRasterBlockDescriptor)
        COM_INTERFACE_ENTRY(IRasterBlockInfo)
    END_COM_MAP()

    void FinalRelease();

    // IRasterBlocks
    HRESULT STDMETHODCALLTYPE Initialize(LONG blockSize, LONG blockCount) override;
    HRESULT STDMETHODCALLTYPE GetBlockCount(LONG* blockCount) override;
    HRESULT STDMETHODCALLTYPE FirstBlock() override;
    HRESULT STDMETHODCALLTYPE NextBlock() override;
    HRESULT STDMETHODCALLTYPE GetCurrentBlock(LONG* index) override;
    HRESULT STDMETHODCALLTYPE MapBlockPart(LONG offset, LONG size, BYTE** pointer) override;
    HRESULT STDMETHODCALLTYPE ReleaseBlockPart(BYTE* pointer) override;
    HRESULT STDMETHODCALLTYPE GetBuffer(IVBuffer** buffer) override;
    HRESULT STDMETHODCALLTYPE AttachBuffer(IVBuffer* buffer) override;
    HRESULT STDMETHODCALLTYPE GetBlockSize(LONG* blockSize) override;
    HRESULT STDMETHODCALLTYPE GetFillLevel(LONG* fillLevel) override;
    HRESULT STDMETHODCALLTYPE SetFillLevel(LONG fillLevel) override;
    // Also IRasterBlockDescriptor's boundary: the same value.
    HRESULT STDMETHODCALLTYPE GetBoundary(LONG* boundary) override;
    HRESULT STDMETHODCALLTYPE SetBoundary(LONG boundary) override;
    HRESULT STDMETHODCALLTYPE GetFrontDataSize(LONG* byteCount) override;
    HRESULT STDMETHODCALLTYPE GetFrontData(BYTE* buffer, LONG bufferSize, LONG* copied) override;
    HRESULT STDMETHODCALLTYPE SetFrontData(BYTE* data, LONG byteCount) override;
    HRESULT STDMETHODCALLTYPE GetBackDataSize(LONG* byteCount) override;
    HRESULT STDMETHODCALLTYPE GetBackData(BYTE* buffer, LONG bufferSize, LONG* copied) override;
    HRESULT STDMETHODCALLTYPE SetBackData(BYTE* data, LONG byteCount) override;

    // IRasterBlockInfo
    HRESULT STDMETHODCALLTYPE SetReserveSize(LONG reserveSize) override;
    HRESULT STDMETHODCALLTYPE GetHeaderSize(LONG* headerSize) override;

    // The current block's description, for DescriptorMethods.
    HRESULT ReadValues(DescriptorValues& values);
    HRESULT WriteValues(const DescriptorValues& values);
    HRESULT ReadField(DescriptorField field, LONG& value);
    HRESULT WriteField(DescriptorField field, LONG value);

private:
    // Maps the checked header of a buffer; the object's state is untouched.
    static HRESULT MapHeader(IVBuffer* buffer, BYTE*& header, BlockGeometry& geometry);
    void TakeLocked(IVBuffer* buffer, BYTE* header, const BlockGeometry& geometry) J82_REQUIRES(m_lock);
    void ReleaseLocked() J82_REQUIRES(m_lock);
    BlockHeader HeaderLocked() const J82_REQUIRES(m_lock) { return BlockHeader(m_header, m_geometry); }
    // The current block; E_UNEXPECTED when there is no buffer or no block.
    HRESULT CurrentLocked(std::uint32_t& block) const J82_REQUIRES(m_lock);
    HRESULT SideDataSize(Side side, LONG* byteCount);
    HRESULT GetSideData(Side side, BYTE* buffer, LONG bufferSize, LONG* copied);
    HRESULT SetSideData(Side side, const BYTE* data, LONG byteCount);

    // Guards the buffer, its views and the parts handed out; held while a header or a block is read or written
    // through them and while the buffer's Map, Unmap, AddRef and Release run (a buffer takes only its own lock).
    platform::Mutex m_lock;
    IVBuffer* m_buffer J82_GUARDED_BY(m_lock) = nullptr;  // one reference held
    BYTE* m_header J82_GUARDED_BY(m_lock) = nullptr;      // a view of the header, from m_buffer
    // One view of every block, from m_buffer, made at the first part asked
    // for and kept with the buffer: a part is a pointer into it, so that
    // handing out and giving back a part maps nothing and faults no page
    // in again.
    BYTE* m_blocks J82_GUARDED_BY(m_lock) = nullptr;
    BlockGeometry m_geometry J82_GUARDED_BY(m_lock);
    std::multiset<BYTE*> m_parts J82_GUARDED_BY(m_lock);  // block parts handed out and not yet released
};

}  // namespace rasterbuffers
