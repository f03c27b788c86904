#pragma once

// The client's buffers of a scanner object's reads, kept from one read to
// the next while the object holds the lock: the raster buffer with the
// block set attached to it (which keeps its view of the blocks, so that the
// pages the driver writes are not faulted in afresh for every call) and the
// metadata buffer with a view of it. They are the object's own, found by
// the names a read gives: a read that names other buffers, or whose names
// now name buffers made anew under them, gets them opened afresh. Released
// at unlock, close and the object's end. Guarded by its own lock.
#include <mutex>
#include <string>

#include "platform/windows.h"
#include "rasterbuffers/raster_blocks_interfaces.h"
#include "rasterbuffers/vbuffer_interfaces.h"

class ReadBuffers {
public:
    ReadBuffers() = default;
    ~ReadBuffers() { Release(); }

    // The kept buffers when they are the ones the names name now, each with
    // a reference for the caller; false (nothing handed out) when not.
    // metaName "None" asks for no metadata buffer (meta may still be one
    // that was created and not opened).
    bool Find(const std::u16string& rasterName, const std::u16string& metaName, IVBuffer*& raster, IVBuffer*& meta,
              IRasterBlocks*& blocks);
    // Keeps these buffers for the names (a reference of each), in place of
    // any kept before.
    void Keep(const std::u16string& rasterName, const std::u16string& metaName, IVBuffer* raster, IVBuffer* meta,
              IRasterBlocks* blocks);
    // A view of the whole metadata buffer when meta is the kept one, made
    // at the first call and kept with it; null otherwise.
    BYTE* MetaView(IVBuffer* meta, LONGLONG& size);
    void Release();

    ReadBuffers(const ReadBuffers&) = delete;
    ReadBuffers& operator=(const ReadBuffers&) = delete;

private:
    void ReleaseLocked();
    static bool StillNamed(IVBuffer* buffer);

    std::mutex m_lock;
    std::u16string m_rasterName;
    std::u16string m_metaName;
    IVBuffer* m_raster = nullptr;
    IVBuffer* m_meta = nullptr;
    IRasterBlocks* m_blocks = nullptr;
    BYTE* m_metaView = nullptr;
    LONGLONG m_metaSize = 0;
};
