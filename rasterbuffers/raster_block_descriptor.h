#pragma once

// RasterBlockDescriptor: an image description kept in the object, free
// threaded.
#include <mutex>

#include "platform/com/atl/atl.h"
#include "rasterbuffers/descriptor_methods.h"

namespace rasterbuffers {

class CRasterBlockDescriptor : public CComObjectRootEx<CComMultiThreadModel>,
                               public DescriptorMethods<CRasterBlockDescriptor> {
public:
    BEGIN_COM_MAP(CRasterBlockDescriptor)
        COM_INTERFACE_ENTRY(IRasterBlockDescriptor)
        COM_INTERFACE_ENTRY(IDispatch)
    END_COM_MAP()

    HRESULT ReadValues(DescriptorValues& values);
    HRESULT WriteValues(const DescriptorValues& values);
    HRESULT ReadField(DescriptorField field, LONG& value);
    HRESULT WriteField(DescriptorField field, LONG value);

private:
    std::mutex m_lock;
    DescriptorValues m_values{};
};

}  // namespace rasterbuffers
