#include "driver/jpeg/jpeg_segment_writer.h"

#include <cstring>

void JpegSegmentWriter::PutBytes(const BYTE* data, size_t length)
{
    // Comparing with the room left avoids a sum that could wrap; m_written never exceeds
    // m_capacity.
    if (m_overflowed || length > m_capacity - m_written) {
        m_overflowed = true;
        return;
    }
    if (length > 0) std::memcpy(m_out + m_written, data, length);
    m_written += length;
}
