#pragma once

// Small helpers shared by the command layer's operation files.
#include <algorithm>
#include <cstdint>
#include <span>

#include "platform/windows.h"

namespace engine_ops {

inline const char16_t* TrueFalse(bool value) { return value ? u"TRUE" : u"FALSE"; }

// The first `count` bytes of a reply buffer, never more than it holds.
template <typename Buffer>
std::span<const std::uint8_t> Received(const Buffer& buffer, DWORD count)
{
    return std::span<const std::uint8_t>(buffer.data(), std::min<size_t>(count, buffer.size()));
}

}  // namespace engine_ops
