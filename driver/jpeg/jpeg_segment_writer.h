#pragma once

// A cursor over a caller's buffer for writing JPEG marker segments field by
// field. Multi-byte fields are big-endian, as JPEG stores them. A write that
// would pass the end of the buffer writes nothing and marks the cursor as
// overflowed; later writes are dropped too.
#include <cstddef>

#include "platform/windows.h"

class JpegSegmentWriter {
public:
    JpegSegmentWriter(BYTE* out, size_t capacity) : m_out(out), m_capacity(out == nullptr ? 0 : capacity) {}

    void PutByte(BYTE value) { PutBytes(&value, 1); }
    void PutWord(WORD value)
    {
        const BYTE bytes[2] = {static_cast<BYTE>(value >> 8), static_cast<BYTE>(value & 0xFF)};
        PutBytes(bytes, sizeof(bytes));
    }
    void PutBytes(const BYTE* data, size_t length);

    size_t Written() const { return m_written; }
    bool Overflowed() const { return m_overflowed; }

private:
    BYTE* m_out;
    size_t m_capacity;
    size_t m_written = 0;
    bool m_overflowed = false;
};
