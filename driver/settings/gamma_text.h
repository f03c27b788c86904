#pragma once

// Parsing of a gamma text: 256 items "0x" plus two hexadecimal digits,
// separated by white space (blanks, tabs, line breaks, any number of them).
// After normalisation item i is read at character 5 x i (ReadHexItem), so
// every item must take four characters; items after the 256th are ignored.
#include <string_view>

#include "driver/device/gamma_layout.h"
#include "driver/settings/item_text_result.h"

// On success the whole table is written: the entries in the given width,
// every other byte 0. On failure the table is left as it was.
ItemTextResult ParseGammaText(std::u16string_view text, GammaEntryWidth width, GammaTable& table);
