#pragma once

// Parsing of a colour-matrix text: nine items "0x" plus three hexadecimal
// digits (twelve bits), separated by blanks or line breaks. After
// normalisation item i is read at character 6 x i (ReadHexItem), so every
// item must take five characters. Tabs are not normalised, but the
// separator between items is never read: a single tab in place of a blank
// is accepted, while a tab next to a blank shifts every later item.
#include <string_view>

#include "driver/device/gamma_layout.h"
#include "driver/settings/item_text_result.h"

// On failure the matrix is left as it was.
ItemTextResult ParseMatrixText(std::u16string_view text, ColourMatrix& matrix);
