/*
 * Keeps READ and SEND handlers in separate maps, so a type can be known in one direction only; a
 * found pointer refers to the map's own entry, which a later registration of that type overwrites.
 */
#include "sim/engine/data_type_table.h"

namespace sim {

void DataTypeTable::RegisterRead(std::uint16_t dataType, ReadHandler handler)
{
    m_reads[dataType] = std::move(handler);
}

void DataTypeTable::RegisterSend(std::uint16_t dataType, SendHandler handler)
{
    m_sends[dataType] = std::move(handler);
}

const ReadHandler* DataTypeTable::FindRead(std::uint16_t dataType) const
{
    const auto it = m_reads.find(dataType);
    return it == m_reads.end() ? nullptr : &it->second;
}

const SendHandler* DataTypeTable::FindSend(std::uint16_t dataType) const
{
    const auto it = m_sends.find(dataType);
    return it == m_sends.end() ? nullptr : &it->second;
}

}  // namespace sim
