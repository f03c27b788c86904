#pragma once

// Numbers as the settings documents hold them, read from their texts
// without regard to the process locale.
#include <string_view>

#include "platform/windows.h"

// A decimal integer: leading white space, an optional sign, digits; text
// after the digits is ignored, no digits give 0, values past the range of
// LONG are held to it.
LONG ReadDecimalInteger(std::u16string_view text);

// A number under the "C" locale (a point as the decimal mark): leading white
// space, an optional sign, digits with an optional fraction and exponent;
// text after the number is ignored, no number gives 0.
double ReadCLocaleNumber(std::u16string_view text);
