/*
 * Splits the pair that was sent into two member tables and lends out pointers to them.
 */
#include "driver/jpeg/jpeg_quantization_store.h"

#include <algorithm>

void JpegQuantizationTableStore::Store(const QuantizationTablePair& sent)
{
    std::copy_n(sent.begin(), kQuantizationTableEntries, m_luminance.begin());
    std::copy_n(sent.begin() + kQuantizationTableEntries, kQuantizationTableEntries, m_chrominance.begin());
}

DWORD JpegQuantizationTableStore::GetLuminance(const BYTE** table) const
{
    // The pointer refers to the member itself: it lasts as long as this store, and a later Store
    // changes what it shows.
    if (table != nullptr) *table = m_luminance.data();
    return static_cast<DWORD>(kQuantizationTableEntries);
}

DWORD JpegQuantizationTableStore::GetChrominance(const BYTE** table) const
{
    if (table != nullptr) *table = m_chrominance.data();
    return static_cast<DWORD>(kQuantizationTableEntries);
}
