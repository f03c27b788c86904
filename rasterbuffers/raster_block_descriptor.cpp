/*
 * Keeps a description in memory, with one lock taken for the length of each copy. Two field calls
 * in a row are not one step, so values that must belong together go through the whole-array
 * methods.
 */
#include "rasterbuffers/raster_block_descriptor.h"
#include "platform/base/mutex.h"

namespace rasterbuffers {

HRESULT CRasterBlockDescriptor::ReadValues(DescriptorValues& values)
{
    platform::MutexLock guard(m_lock);
    values = m_values;
    return S_OK;
}

HRESULT CRasterBlockDescriptor::WriteValues(const DescriptorValues& values)
{
    platform::MutexLock guard(m_lock);
    m_values = values;
    return S_OK;
}

HRESULT CRasterBlockDescriptor::ReadField(DescriptorField field, LONG& value)
{
    platform::MutexLock guard(m_lock);
    value = m_values[IndexOf(field)];
    return S_OK;
}

HRESULT CRasterBlockDescriptor::WriteField(DescriptorField field, LONG value)
{
    platform::MutexLock guard(m_lock);
    m_values[IndexOf(field)] = value;
    return S_OK;
}

}  // namespace rasterbuffers
