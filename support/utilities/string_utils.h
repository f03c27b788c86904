#pragma once

// Small string helpers.
#include <string>
#include <vector>

#include "platform/windows.h"

// True when an element equals text exactly.
bool ContainsString(const std::vector<std::u16string>& strings, const std::u16string& text);
// Replaces every from by to in place; how many were replaced.
int ReplaceChar(std::u16string& text, WCHAR from, WCHAR to);
// A copy with a to z made upper case; every other character unchanged.
std::u16string UpperCaseCopy(const std::u16string& text);
// The text with &, <, >, " and ' written as XML character entities, so
// that it stands as one element's text or attribute value.
std::u16string EscapeXmlText(const std::u16string& text);
