#pragma once

// A GUID as its registry and log text, "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}".
#include <string>

#include "platform/com/guid.h"

inline std::u16string GuidText(const GUID& guid)
{
    WCHAR text[kGuidTextLength + 1] = {};
    StringFromGUID2(guid, text, kGuidTextLength + 1);
    return text;
}
