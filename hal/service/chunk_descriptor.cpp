/*
 * Hands out one reused raster block descriptor, reset by copying from a second one that stays
 * untouched. Because every call returns the same object, a new call to Fresh also resets the
 * descriptor an earlier caller may still hold.
 */
#include "hal/service/chunk_descriptor.h"

#include "platform/com/activation.h"
#include "rasterbuffers/raster_buffer_ids.h"

namespace {

HRESULT MakeDescriptor(IRasterBlockDescriptor*& descriptor)
{
    return CoCreateInstance(CLSID_RasterBlockDescriptor, nullptr, CLSCTX_ALL, IID_IRasterBlockDescriptor,
                            reinterpret_cast<void**>(&descriptor));
}

}  // namespace

ChunkDescriptor::~ChunkDescriptor()
{
    if (m_scratch != nullptr) m_scratch->Release();
    if (m_pristine != nullptr) m_pristine->Release();
}

HRESULT ChunkDescriptor::Fresh(IRasterBlockDescriptor*& descriptor)
{
    descriptor = nullptr;
    if (m_scratch == nullptr || m_pristine == nullptr) {
        IRasterBlockDescriptor* scratch = nullptr;
        IRasterBlockDescriptor* pristine = nullptr;
        HRESULT hr = MakeDescriptor(scratch);
        if (SUCCEEDED(hr)) hr = MakeDescriptor(pristine);
        // Both objects are stored or neither, so a failed first call leaves the members null and
        // the next call tries again.
        if (FAILED(hr) || scratch == nullptr || pristine == nullptr) {
            if (scratch != nullptr) scratch->Release();
            if (pristine != nullptr) pristine->Release();
            return FAILED(hr) ? hr : E_NOINTERFACE;
        }
        m_scratch = scratch;
        m_pristine = pristine;
    } else {
        const HRESULT hr = m_scratch->CopyFrom(m_pristine);
        if (FAILED(hr)) return hr;
    }
    // The caller's own reference; the member keeps its own for the next read.
    m_scratch->AddRef();
    descriptor = m_scratch;
    return S_OK;
}
