#pragma once

// RasterBlockDescriptor: an image description kept in the object, free
// threaded.

#include "platform/base/mutex.h"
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
    // Guards the descriptor's values; held only to copy them in or out.
    platform::Mutex m_lock;
    DescriptorValues m_values J82_GUARDED_BY(m_lock){};
};

}  // namespace rasterbuffers
