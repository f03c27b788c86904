#pragma once

// The client's buffers of a scanner object's reads, kept from one read to
// the next while the object holds the lock: the raster buffer with the
// block set attached to it (which keeps its view of the blocks, so that the
// pages the driver writes are not faulted in afresh for every call) and the
// metadata buffer with a view of it. They are the object's own, found by
// the names a read gives: a read that names other buffers, or whose names
// now name buffers made anew under them, gets them opened afresh. Released
// at unlock, close and the object's end. Guarded by its own lock.
#include <string>

#include "platform/base/mutex.h"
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
              IRasterBlocks*& blocks) J82_EXCLUDES(m_lock);
    // Keeps these buffers for the names (a reference of each), in place of
    // any kept before.
    void Keep(const std::u16string& rasterName, const std::u16string& metaName, IVBuffer* raster, IVBuffer* meta,
              IRasterBlocks* blocks) J82_EXCLUDES(m_lock);
    // A view of the whole metadata buffer when meta is the kept one, made
    // at the first call and kept with it; null otherwise.
    BYTE* MetaView(IVBuffer* meta, LONGLONG& size) J82_EXCLUDES(m_lock);
    void Release() J82_EXCLUDES(m_lock);

    ReadBuffers(const ReadBuffers&) = delete;
    ReadBuffers& operator=(const ReadBuffers&) = delete;

private:
    void ReleaseLocked() J82_REQUIRES(m_lock);
    static bool StillNamed(IVBuffer* buffer);

    // Guards the names, the buffers kept and the view. Held only for the
    // buffers' own calls (reference counts, name checks, the view's map and
    // unmap: in-process, none waits), never across a driver call or a wait
    // that serves calls; the last lock taken wherever it is taken (inside
    // the scanner object's lock at unlock and close).
    platform::Mutex m_lock;
    std::u16string m_rasterName J82_GUARDED_BY(m_lock);
    std::u16string m_metaName J82_GUARDED_BY(m_lock);
    IVBuffer* m_raster J82_GUARDED_BY(m_lock) = nullptr;
    IVBuffer* m_meta J82_GUARDED_BY(m_lock) = nullptr;
    IRasterBlocks* m_blocks J82_GUARDED_BY(m_lock) = nullptr;
    BYTE* m_metaView J82_GUARDED_BY(m_lock) = nullptr;
    LONGLONG m_metaSize J82_GUARDED_BY(m_lock) = 0;
};
