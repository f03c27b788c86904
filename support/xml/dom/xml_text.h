#pragma once

// Conversions between the store's UTF-16 text and the library's UTF-8, and
// the small text rules the store shares.
#include <libxml/xmlstring.h>

#include <string>
#include <string_view>

namespace xmldom {

std::string ToUtf8(std::u16string_view text);
std::u16string FromUtf8(const xmlChar* text);
std::u16string FromUtf8(std::string_view text);

// XML white space: blank, tab, carriage return, line feed.
bool IsXmlSpace(char16_t c);
bool IsXmlSpace(xmlChar c);
// The text without XML white space at either end.
std::u16string TrimXmlSpace(std::u16string_view text);

// A decimal integer as the C runtime's _wtoi reads it: leading white space,
// an optional sign, digits; what follows is ignored; no digits give 0; a
// value out of range gives the nearest of INT_MIN and INT_MAX.
int ReadDecimal(std::u16string_view text);

}  // namespace xmldom
