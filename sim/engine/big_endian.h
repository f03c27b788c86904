#pragma once

// Field-by-field byte access in the engine's byte order: every multi-byte
// number of the engine's command blocks and payloads (big-endian) goes
// through these helpers; no struct is ever laid over received bytes.
#include <cstddef>
#include <cstdint>
#include <span>

namespace sim {

// Big-endian fields at fixed offsets of the engine's blocks. A field that
// does not fit the buffer is not written (reads give 0).
inline void StoreBE(std::span<std::uint8_t> buf, std::size_t offset, std::uint64_t v, std::size_t size)
{
    if (offset > buf.size() || size > buf.size() - offset) return;
    for (std::size_t i = 0; i < size; ++i) buf[offset + i] = static_cast<std::uint8_t>(v >> (8 * (size - 1 - i)));
}
inline void StoreBE16(std::span<std::uint8_t> buf, std::size_t offset, std::uint16_t v) { StoreBE(buf, offset, v, 2); }
inline void StoreBE24(std::span<std::uint8_t> buf, std::size_t offset, std::uint32_t v) { StoreBE(buf, offset, v, 3); }
inline void StoreBE32(std::span<std::uint8_t> buf, std::size_t offset, std::uint32_t v) { StoreBE(buf, offset, v, 4); }

inline std::uint64_t LoadBE(std::span<const std::uint8_t> buf, std::size_t offset, std::size_t size)
{
    if (offset > buf.size() || size > buf.size() - offset) return 0;
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < size; ++i) v = (v << 8) | buf[offset + i];
    return v;
}
inline std::uint16_t LoadBE16(std::span<const std::uint8_t> buf, std::size_t offset)
{
    return static_cast<std::uint16_t>(LoadBE(buf, offset, 2));
}
inline std::uint32_t LoadBE32(std::span<const std::uint8_t> buf, std::size_t offset)
{
    return static_cast<std::uint32_t>(LoadBE(buf, offset, 4));
}

}  // namespace sim
