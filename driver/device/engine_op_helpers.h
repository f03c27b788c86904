#pragma once

// Small helpers shared by the command layer's operation files.
#include <algorithm>
#include <cstdint>
#include <span>
#include <string>

#include "driver/common/lld_text_helpers.h"
#include "platform/windows.h"

namespace engine_ops {

inline const char16_t* TrueFalse(bool value) { return value ? u"TRUE" : u"FALSE"; }

// The first bytes of a buffer as the byte-list formatter shows them (at most
// ten, then " (...)"); never more than the buffer holds.
inline std::u16string BytesText(const void* pvBuffer, size_t length)
{
    if (pvBuffer == nullptr) return {};
    return FormatByteList(static_cast<const BYTE*>(pvBuffer), length);
}

// The first `count` bytes of a reply buffer, never more than it holds.
template <typename Buffer>
std::span<const std::uint8_t> Received(const Buffer& buffer, DWORD count)
{
    return std::span<const std::uint8_t>(buffer.data(), std::min<size_t>(count, buffer.size()));
}

}  // namespace engine_ops
