/*
 * Wraps a raster-block set in an object that decides by its PayloadShape which of the set's
 * interfaces a caller can get. Granted requests are passed to the set's own QueryInterface, so
 * later calls on the result bypass the wrapper. IUnknown is answered by the wrapper itself, which
 * keeps its own identity and reference count.
 */
#include "tests/fakes/capture_pipeline/fake_payload.h"

#include <atomic>

#include "rasterbuffers/raster_block_descriptor_interface.h"
#include "rasterbuffers/raster_blocks_interfaces.h"

namespace capture_pipeline {

namespace {

class CPayload : public IUnknown {
public:
    CPayload(IUnknown* blockSet, PayloadShape shape) : m_set(blockSet), m_shape(shape) {}
    virtual ~CPayload() = default;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override
    {
        if (object == nullptr) return E_POINTER;
        *object = nullptr;
        if (IsEqualIID(iid, IID_IUnknown)) {
            *object = this;
            AddRef();
            return S_OK;
        }
        // An interface switched off in the shape is refused even if the set has it; with info
        // false, IID_IRasterBlockInfo gets E_NOINTERFACE.
        const bool offered = (IsEqualIID(iid, IID_IRasterBlocks) && m_shape.blocks) ||
                             (IsEqualIID(iid, IID_IRasterBlockDescriptor) && m_shape.descriptor) ||
                             (IsEqualIID(iid, IID_IRasterBlockInfo) && m_shape.info);
        if (!offered || m_set == nullptr) return E_NOINTERFACE;
        // The set supplies both pointer and reference, so the payload's count stays as it is.
        return m_set->QueryInterface(iid, object);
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
    PayloadShape m_shape;
    std::atomic<LONG> m_refs{0};
};

}  // namespace

CComPtr<IUnknown> MakePayload(IUnknown* blockSet, PayloadShape shape)
{
    return CComPtr<IUnknown>(new CPayload(blockSet, shape));
}

}  // namespace capture_pipeline
