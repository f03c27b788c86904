/*
 * Gathers chunk sizes and enough bytes for Replay to serve even the largest chunk whole.
 */
#include "tools/j82-bench/chunk_sample.h"

namespace j82bench {

void ChunkSample::Add(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) return;
    m_sizes.push_back(size);
    m_bytes += size;
    if (m_sampling || size > m_kept.size()) m_kept.insert(m_kept.end(), data, data + size);
}

}  // namespace j82bench
