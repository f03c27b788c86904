#pragma once

// Decoding of ANSI text inside the platform library, shared by the
// conversion call and the narrow text calls of GDI.
#include <string>
#include <string_view>

#include "platform/base/win_types.h"

namespace platform::gdi {

struct DecodedAnsi {
    std::u16string text;
    bool complete = true;  // false when a byte sequence had no character
};

// Decodes bytes of code page 1252 or 932; a sequence without a character
// becomes the code page's default character.
DecodedAnsi DecodeAnsi(std::string_view bytes, UINT codePage);

// The lead-byte test of a code page (always false for 1252).
bool IsLeadByteOf(UINT codePage, BYTE value);

}  // namespace platform::gdi
