/*
 * A ring of four slots: a hit or a freshly filled slot becomes the current one, and serial 0 finds
 * nothing because empty slots carry it too.
 */
#include "hal/service/chunk_fields.h"

const ChunkFields* ChunkFieldsCache::Find(uint64_t serial)
{
    if (serial == 0) return nullptr;
    for (size_t i = 0; i < kSlots; ++i) {
        if (m_slots[i].keptSerial != serial) continue;
        m_current = i;
        return &m_slots[i];
    }
    return nullptr;
}

ChunkFields& ChunkFieldsCache::Fresh(uint64_t serial)
{
    m_current = m_next;
    m_next = (m_next + 1) % kSlots;
    ChunkFields& fields = m_slots[m_current];
    fields = ChunkFields{};
    fields.keptSerial = serial;
    return fields;
}
