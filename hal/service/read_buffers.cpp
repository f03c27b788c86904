/*
 * Caches one raster buffer, metadata buffer and block set under the pair of names they were kept
 * for. A miss in Find leaves the opening to the caller, who hands the results to Keep; MetaView
 * then maps the kept metadata buffer once and reuses that view. The public methods take m_lock and
 * leave the clearing to ReleaseLocked, which expects it to be held.
 */
#include "hal/service/read_buffers.h"

namespace {

constexpr char16_t kNoMetadataBuffer[] = u"None";

}  // namespace

bool ReadBuffers::StillNamed(IVBuffer* buffer)
{
    // A buffer without this interface counts as no longer named, and so does any answer but S_OK,
    // S_FALSE included.
    IVBufferName* named = nullptr;
    if (FAILED(buffer->QueryInterface(IID_IVBufferName, reinterpret_cast<void**>(&named))) || named == nullptr)
        return false;
    const bool same = named->IsCurrentUnderName() == S_OK;
    named->Release();
    return same;
}

bool ReadBuffers::Find(const std::u16string& rasterName, const std::u16string& metaName, IVBuffer*& raster,
                       IVBuffer*& meta, IRasterBlocks*& blocks)
{
    platform::MutexLock guard(m_lock);
    if (m_blocks == nullptr || rasterName != m_rasterName || metaName != m_metaName) return false;
    if (!StillNamed(m_raster) || (metaName != kNoMetadataBuffer && !StillNamed(m_meta))) {
        // Made anew under the same name: the kept ones are not the client's.
        ReleaseLocked();
        return false;
    }
    raster = m_raster;
    meta = m_meta;
    blocks = m_blocks;
    // These references are taken under the lock, so a Release on another thread cannot drop the
    // last one first.
    raster->AddRef();
    meta->AddRef();
    blocks->AddRef();
    return true;
}

void ReadBuffers::Keep(const std::u16string& rasterName, const std::u16string& metaName, IVBuffer* raster,
                       IVBuffer* meta, IRasterBlocks* blocks)
{
    platform::MutexLock guard(m_lock);
    if (raster == m_raster && meta == m_meta && blocks == m_blocks) return;
    // The new references come before the old ones go: a buffer in both sets might otherwise lose
    // its last one.
    raster->AddRef();
    meta->AddRef();
    blocks->AddRef();
    ReleaseLocked();
    m_rasterName = rasterName;
    m_metaName = metaName;
    m_raster = raster;
    m_meta = meta;
    m_blocks = blocks;
}

BYTE* ReadBuffers::MetaView(IVBuffer* meta, LONGLONG& size)
{
    platform::MutexLock guard(m_lock);
    if (meta == nullptr || meta != m_meta) return nullptr;
    if (m_metaView == nullptr) {
        LONGLONG held = 0;
        BYTE* view = nullptr;
        if (FAILED(meta->GetSize(&held)) || held <= 0 || FAILED(meta->Map(0, held, &view)) || view == nullptr)
            return nullptr;
        m_metaView = view;
        m_metaSize = held;
    }
    size = m_metaSize;
    return m_metaView;
}

void ReadBuffers::Release()
{
    platform::MutexLock guard(m_lock);
    ReleaseLocked();
}

void ReadBuffers::ReleaseLocked()
{
    // The view is unmapped through m_meta, so this must precede its release.
    if (m_metaView != nullptr) m_meta->Unmap(m_metaView);
    m_metaView = nullptr;
    m_metaSize = 0;
    if (m_blocks != nullptr) m_blocks->Release();
    if (m_meta != nullptr) m_meta->Release();
    if (m_raster != nullptr) m_raster->Release();
    m_blocks = nullptr;
    m_meta = nullptr;
    m_raster = nullptr;
    m_rasterName.clear();
    m_metaName.clear();
}
