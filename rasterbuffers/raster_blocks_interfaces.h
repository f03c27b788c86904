#pragma once

// IRasterBlocks: a set of raster blocks of one fixed size inside one shared
// buffer, walked in order; each block has a fill level and a read boundary
// (1 more data, 2 image end, 3 page end, 6 batch end), and the set holds the
// scanner's background data of each side. IRasterBlockInfo: the header the
// set keeps inside its buffer. The set's own state lives in that header, so
// a set attached to the same buffer in another process walks the same
// blocks. Slot numbers count IUnknown's and IDispatch's seven methods first.
#include "platform/com/dispatch.h"
#include "rasterbuffers/raster_buffer_ids.h"
#include "rasterbuffers/vbuffer_interfaces.h"

class IRasterBlocks : public IDispatch {
public:
    // 7: creates a buffer of its own for blockCount blocks of blockSize bytes
    // (and the header) and starts before the first block.
    virtual HRESULT STDMETHODCALLTYPE Initialize(LONG blockSize, LONG blockCount) = 0;
    // 8: the number of blocks.
    virtual HRESULT STDMETHODCALLTYPE GetBlockCount(LONG* blockCount) = 0;
    // 9, 10: S_OK when the first (next) block is ready; S_FALSE when there is
    // none; a failure HRESULT when the set has no buffer.
    virtual HRESULT STDMETHODCALLTYPE FirstBlock() = 0;
    virtual HRESULT STDMETHODCALLTYPE NextBlock() = 0;
    // 11: the index of the current block (-1 before the first).
    virtual HRESULT STDMETHODCALLTYPE GetCurrentBlock(LONG* index) = 0;
    // 12: maps size bytes of the current block from offset.
    virtual HRESULT STDMETHODCALLTYPE MapBlockPart(LONG offset, LONG size, BYTE** pointer) = 0;
    // 13: releases a pointer that MapBlockPart handed out.
    virtual HRESULT STDMETHODCALLTYPE ReleaseBlockPart(BYTE* pointer) = 0;
    // 14: the buffer the blocks live in (the object answers IVBufferName too).
    virtual HRESULT STDMETHODCALLTYPE GetBuffer(IVBuffer** buffer) = 0;
    // 15: takes over the blocks of a buffer that a set initialised, in this
    // or another process.
    virtual HRESULT STDMETHODCALLTYPE AttachBuffer(IVBuffer* buffer) = 0;
    // 16: the size of every block in bytes.
    virtual HRESULT STDMETHODCALLTYPE GetBlockSize(LONG* blockSize) = 0;
    // 17, 18: the bytes of the current block that hold data.
    virtual HRESULT STDMETHODCALLTYPE GetFillLevel(LONG* fillLevel) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetFillLevel(LONG fillLevel) = 0;
    // 19, 20: the current block's read boundary.
    virtual HRESULT STDMETHODCALLTYPE GetBoundary(LONG* boundary) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetBoundary(LONG boundary) = 0;
    // 21, 22: the front side's background data: its length, and a copy of
    // up to bufferSize bytes of it.
    virtual HRESULT STDMETHODCALLTYPE GetFrontDataSize(LONG* byteCount) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetFrontData(BYTE* buffer, LONG bufferSize, LONG* copied) = 0;
    // 23: sets the front side's background data (the bytes are copied).
    virtual HRESULT STDMETHODCALLTYPE SetFrontData(BYTE* data, LONG byteCount) = 0;
    // 24, 25, 26: the same for the back side.
    virtual HRESULT STDMETHODCALLTYPE GetBackDataSize(LONG* byteCount) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetBackData(BYTE* buffer, LONG bufferSize, LONG* copied) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetBackData(BYTE* data, LONG byteCount) = 0;
};
J82_INTERFACE_ID(IRasterBlocks, IID_IRasterBlocks);

class IRasterBlockInfo : public IDispatch {
public:
    // 7: the bytes a duplex reader keeps free at a block's end.
    virtual HRESULT STDMETHODCALLTYPE SetReserveSize(LONG reserveSize) = 0;
    // 8: the size of the header in front of the blocks.
    virtual HRESULT STDMETHODCALLTYPE GetHeaderSize(LONG* headerSize) = 0;
};
J82_INTERFACE_ID(IRasterBlockInfo, IID_IRasterBlockInfo);
