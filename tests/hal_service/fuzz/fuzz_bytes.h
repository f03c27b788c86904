#pragma once

// The byte layout of the HAL's fuzz inputs: little-endian numbers and
// texts with a 16-bit length before their bytes (each byte one UTF-16
// character, as Latin-1), read from the front. A reader past the end
// answers zeros and empty texts; the writer makes the seed inputs.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace hal_fuzz {

class ByteReader {
public:
    ByteReader(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}

    bool AtEnd() const { return m_at >= m_size; }
    std::uint8_t U8() { return m_at < m_size ? m_data[m_at++] : 0; }
    std::uint16_t U16() { return static_cast<std::uint16_t>(U8() | (U8() << 8)); }
    std::uint32_t U32() { return static_cast<std::uint32_t>(U16()) | (static_cast<std::uint32_t>(U16()) << 16); }
    std::uint64_t U64() { return static_cast<std::uint64_t>(U32()) | (static_cast<std::uint64_t>(U32()) << 32); }
    std::u16string Text()
    {
        std::size_t length = U16();
        if (length > m_size - (m_at < m_size ? m_at : m_size)) length = m_size - (m_at < m_size ? m_at : m_size);
        std::u16string text(m_data + m_at, m_data + m_at + length);
        m_at += length;
        return text;
    }
    std::vector<std::uint8_t> Bytes()
    {
        const std::u16string text = Text();
        return std::vector<std::uint8_t>(text.begin(), text.end());
    }

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_at = 0;
};

class ByteWriter {
public:
    ByteWriter& U8(std::uint8_t v)
    {
        m_bytes.push_back(v);
        return *this;
    }
    ByteWriter& U16(std::uint16_t v) { return U8(static_cast<std::uint8_t>(v)).U8(static_cast<std::uint8_t>(v >> 8)); }
    ByteWriter& U32(std::uint32_t v)
    {
        return U16(static_cast<std::uint16_t>(v)).U16(static_cast<std::uint16_t>(v >> 16));
    }
    ByteWriter& U64(std::uint64_t v)
    {
        return U32(static_cast<std::uint32_t>(v)).U32(static_cast<std::uint32_t>(v >> 32));
    }
    ByteWriter& Text(const std::u16string& text)
    {
        U16(static_cast<std::uint16_t>(text.size()));
        for (char16_t c : text) m_bytes.push_back(static_cast<std::uint8_t>(c < 0x100 ? c : u'?'));
        return *this;
    }
    ByteWriter& Bytes(const std::vector<std::uint8_t>& bytes)
    {
        return Text(std::u16string(bytes.begin(), bytes.end()));
    }
    const std::vector<std::uint8_t>& Data() const { return m_bytes; }

private:
    std::vector<std::uint8_t> m_bytes;
};

}  // namespace hal_fuzz
