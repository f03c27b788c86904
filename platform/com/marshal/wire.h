#pragma once

// Internal: the bytes of frames between COM peers. Every value is written
// field by field, little-endian; a reader never reads past the bytes it
// holds and remembers the first read that would have.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/base/export.h"
#include "platform/com/guid.h"

namespace platform::com::marshal {

static_assert(std::endian::native == std::endian::little, "string bytes travel as stored: UTF-16LE");

class J82_PLATFORM_API WireWriter {
public:
    void U8(std::uint8_t v) { m_bytes.push_back(v); }
    void U16(std::uint16_t v);
    void U32(std::uint32_t v);
    void U64(std::uint64_t v);
    void I16(std::int16_t v) { U16(static_cast<std::uint16_t>(v)); }
    void I32(std::int32_t v) { U32(static_cast<std::uint32_t>(v)); }
    void I64(std::int64_t v) { U64(static_cast<std::uint64_t>(v)); }
    // 16 bytes: Data1 (4), Data2 (2), Data3 (2), Data4 (8), each little-endian.
    void Guid(const GUID& g);
    void Bytes(const void* data, size_t size);
    void PatchU32(size_t offset, std::uint32_t v);

    size_t Size() const { return m_bytes.size(); }
    const std::uint8_t* Data() const { return m_bytes.data(); }
    std::vector<std::uint8_t>& Buffer() { return m_bytes; }

private:
    std::vector<std::uint8_t> m_bytes;
};

class J82_PLATFORM_API WireReader {
public:
    WireReader() = default;
    WireReader(const std::uint8_t* data, size_t size) : m_data(data), m_left(size) {}

    std::uint8_t U8();
    std::uint16_t U16();
    std::uint32_t U32();
    std::uint64_t U64();
    std::int16_t I16() { return static_cast<std::int16_t>(U16()); }
    std::int32_t I32() { return static_cast<std::int32_t>(U32()); }
    std::int64_t I64() { return static_cast<std::int64_t>(U64()); }
    GUID Guid();
    // size bytes, or null (and the reader failed) when fewer remain.
    const std::uint8_t* Bytes(size_t size);

    // A flag byte that must be 0 or 1.
    bool Flag();

    size_t Remaining() const { return m_left; }
    bool Ok() const { return m_ok; }
    // Every byte read and nothing read past the end.
    bool Complete() const { return m_ok && m_left == 0; }
    void Fail() { m_ok = false; }

private:
    const std::uint8_t* Take(size_t size);

    const std::uint8_t* m_data = nullptr;
    size_t m_left = 0;
    bool m_ok = true;
};

}  // namespace platform::com::marshal
