#include "tools/j82-scan/page_payload.h"

#include <atomic>

#include "rasterbuffers/raster_block_descriptor_interface.h"
#include "rasterbuffers/raster_blocks_interfaces.h"
#include "rasterbuffers/raster_buffer_ids.h"

namespace j82scan {

namespace {

class PagePayload : public IUnknown {
public:
    PagePayload(IUnknown* blockSet, IUnknown* pageDescriptor) : m_set(blockSet), m_page(pageDescriptor) {}
    virtual ~PagePayload() = default;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override
    {
        if (object == nullptr) return E_POINTER;
        *object = nullptr;
        if (IsEqualIID(iid, IID_IUnknown)) {
            *object = this;
            AddRef();
            return S_OK;
        }
        if (IsEqualIID(iid, IID_IRasterBlockDescriptor)) return m_page->QueryInterface(iid, object);
        if (IsEqualIID(iid, IID_IRasterBlocks) || IsEqualIID(iid, IID_IRasterBlockInfo)) {
            return m_set->QueryInterface(iid, object);
        }
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++m_refs); }
    ULONG STDMETHODCALLTYPE Release() override
    {
        const LONG left = --m_refs;
        if (left == 0) delete this;
        return static_cast<ULONG>(left);
    }

private:
    CComPtr<IUnknown> m_set;
    CComPtr<IUnknown> m_page;
    std::atomic<LONG> m_refs{0};
};

}  // namespace

CComPtr<IUnknown> MakePagePayload(IUnknown* blockSet)
{
    CComPtr<IUnknown> page;
    if (FAILED(page.CoCreateInstance(CLSID_RasterBlockDescriptor)) || blockSet == nullptr) return nullptr;
    return CComPtr<IUnknown>(new PagePayload(blockSet, page));
}

}  // namespace j82scan
