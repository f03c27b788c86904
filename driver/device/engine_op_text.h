#pragma once

// Small texts the engine operations share in their log lines.
#include <algorithm>
#include <string>

#include "driver/lld_text_helpers.h"
#include "platform/windows.h"

inline const char16_t* EngineTrueFalse(bool value) { return value ? u"TRUE" : u"FALSE"; }

// The first bytes of a buffer as the byte-list formatter shows them (at most
// ten, then " (...)"); never more than the buffer holds.
inline std::u16string EngineBytesText(const void* pvBuffer, size_t length)
{
    if (pvBuffer == nullptr) return {};
    return FormatByteList(static_cast<const BYTE*>(pvBuffer), length);
}
