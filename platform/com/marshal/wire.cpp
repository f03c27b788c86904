/*
 * Turns integers, GUIDs and raw bytes into a growing byte buffer, lowest byte first, and reads
 * them back in the same order. Reads that consume bytes go through Take, which checks the
 * remaining length. A failed read is remembered and later ones yield zeros or null, so a caller
 * can read several fields and check Ok once before using them.
 */
#include "platform/com/marshal/wire.h"

#include <cstring>

namespace platform::com::marshal {

void WireWriter::U16(std::uint16_t v)
{
    U8(static_cast<std::uint8_t>(v));
    U8(static_cast<std::uint8_t>(v >> 8));
}

void WireWriter::U32(std::uint32_t v)
{
    U16(static_cast<std::uint16_t>(v));
    U16(static_cast<std::uint16_t>(v >> 16));
}

void WireWriter::U64(std::uint64_t v)
{
    U32(static_cast<std::uint32_t>(v));
    U32(static_cast<std::uint32_t>(v >> 32));
}

void WireWriter::Guid(const GUID& g)
{
    U32(g.Data1);
    U16(g.Data2);
    U16(g.Data3);
    for (unsigned char b : g.Data4) U8(b);
}

void WireWriter::Bytes(const void* data, size_t size)
{
    if (size == 0) return;
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    m_bytes.insert(m_bytes.end(), bytes, bytes + size);
}

// The four bytes must already be written: they are replaced in place and the buffer does not grow.
void WireWriter::PatchU32(size_t offset, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i) m_bytes[offset + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

const std::uint8_t* WireReader::Take(size_t size)
{
    // Compares sizes before moving the pointer; a failed read leaves position and remaining count
    // as they were.
    if (!m_ok || size > m_left) {
        m_ok = false;
        return nullptr;
    }
    const std::uint8_t* at = m_data;
    m_data += size;
    m_left -= size;
    return at;
}

std::uint8_t WireReader::U8()
{
    const std::uint8_t* p = Take(1);
    return p == nullptr ? 0 : p[0];
}

std::uint16_t WireReader::U16()
{
    const std::uint8_t* p = Take(2);
    return p == nullptr ? 0 : static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

std::uint32_t WireReader::U32()
{
    const std::uint8_t* p = Take(4);
    if (p == nullptr) return 0;
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

std::uint64_t WireReader::U64()
{
    const std::uint64_t low = U32();
    const std::uint64_t high = U32();
    return low | (high << 32);
}

GUID WireReader::Guid()
{
    GUID g{};
    g.Data1 = U32();
    g.Data2 = U16();
    g.Data3 = U16();
    for (unsigned char& b : g.Data4) b = U8();
    return g;
}

const std::uint8_t* WireReader::Bytes(size_t size)
{
    // Zero bytes succeed even at the end of the data.
    if (size == 0) return m_ok ? m_data : nullptr;
    return Take(size);
}

bool WireReader::Flag()
{
    const std::uint8_t v = U8();
    // A bad byte also returns false, so callers need Ok to tell it from a real 0.
    if (v > 1) m_ok = false;
    return v == 1;
}

}  // namespace platform::com::marshal
