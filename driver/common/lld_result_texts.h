#pragma once

// The texts of the driver's own result codes and the error document that
// carries a code and its text.
#include <string>

#include "platform/windows.h"

// The text of a driver code 0x8000 to 0x800C; null for any other code.
const char16_t* GetLLDErrorText(DWORD code);

// "<Result><ErrorCode>code</ErrorCode><Description>text</Description></Result>",
// the text taken as it is.
std::u16string BuildErrorDocument(DWORD code, const std::u16string& text);
