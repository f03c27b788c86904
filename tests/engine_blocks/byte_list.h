#pragma once

// Byte lists for the engine tests: golden blocks written as numbers.
#include <cstdint>
#include <initializer_list>
#include <span>
#include <vector>

namespace j82test {

using ByteList = std::vector<std::uint8_t>;

inline ByteList Bytes(std::initializer_list<int> values)
{
    ByteList out;
    for (int v : values) {
        out.push_back(static_cast<std::uint8_t>(v));
    }
    return out;
}

inline ByteList ToList(std::span<const std::uint8_t> bytes) { return ByteList(bytes.begin(), bytes.end()); }

}  // namespace j82test
