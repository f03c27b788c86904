#pragma once

// Encoding of UTF-16 text into the ANSI code page (1252 or 932); a character
// the code page lacks becomes '?'.
#include <string>
#include <string_view>

#include "platform/base/win_types.h"

namespace platform::gdi {

struct EncodedAnsi {
    std::string bytes;
    bool usedDefault = false;
};

EncodedAnsi EncodeAnsi(std::u16string_view text, UINT codePage);

}  // namespace platform::gdi
