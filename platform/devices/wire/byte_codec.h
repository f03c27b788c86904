#pragma once

// Field-by-field byte access with an explicit byte order. Every multi-byte
// number of the wire frames (little-endian) goes through these helpers; no
// struct is ever laid over received bytes.
#include <cstddef>
#include <cstdint>
#include <span>

namespace platform::devices::wire {

// Reads fields from received bytes. A read past the end yields 0 and marks
// the reader failed, so a caller checks Ok() once after its fields.
class ByteReader {
public:
    explicit ByteReader(std::span<const std::uint8_t> bytes) : m_bytes(bytes) {}

    std::uint8_t U8() { return static_cast<std::uint8_t>(GetLE(1)); }
    std::uint16_t LE16() { return static_cast<std::uint16_t>(GetLE(2)); }
    std::uint32_t LE32() { return static_cast<std::uint32_t>(GetLE(4)); }
    std::uint64_t LE64() { return GetLE(8); }
    // The next n bytes, or an empty span (and failure) when fewer are left.
    std::span<const std::uint8_t> Bytes(std::size_t n)
    {
        if (!Take(n)) return {};
        return m_bytes.subspan(m_pos - n, n);
    }

    std::size_t Remaining() const { return m_bytes.size() - m_pos; }
    bool Ok() const { return m_ok; }

private:
    bool Take(std::size_t n)
    {
        if (!m_ok || n > Remaining()) {
            m_ok = false;
            return false;
        }
        m_pos += n;
        return true;
    }
    std::uint64_t GetLE(std::size_t size)
    {
        if (!Take(size)) return 0;
        std::uint64_t v = 0;
        for (std::size_t i = 0; i < size; ++i) v |= static_cast<std::uint64_t>(m_bytes[m_pos - size + i]) << (8 * i);
        return v;
    }

    std::span<const std::uint8_t> m_bytes;
    std::size_t m_pos = 0;
    bool m_ok = true;
};

// Little-endian fields at fixed offsets (frame headers written in place).
inline void StoreLE(std::span<std::uint8_t> buf, std::size_t offset, std::uint64_t v, std::size_t size)
{
    if (offset > buf.size() || size > buf.size() - offset) return;
    for (std::size_t i = 0; i < size; ++i) buf[offset + i] = static_cast<std::uint8_t>(v >> (8 * i));
}
inline void StoreLE16(std::span<std::uint8_t> buf, std::size_t offset, std::uint16_t v) { StoreLE(buf, offset, v, 2); }
inline void StoreLE32(std::span<std::uint8_t> buf, std::size_t offset, std::uint32_t v) { StoreLE(buf, offset, v, 4); }
inline void StoreLE64(std::span<std::uint8_t> buf, std::size_t offset, std::uint64_t v) { StoreLE(buf, offset, v, 8); }

}  // namespace platform::devices::wire
