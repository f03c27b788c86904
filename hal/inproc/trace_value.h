#pragma once

// Values as the traces print them: the low 32 bits of a pointer ("0x%08X"
// takes a 32-bit value, never a pointer), and a text that may be null.
#include <cstdint>

#include "platform/windows.h"

inline DWORD TraceValue(const void* pointer)
{
    return static_cast<DWORD>(reinterpret_cast<std::uintptr_t>(pointer) & 0xFFFFFFFFu);
}

inline const WCHAR* TraceText(const WCHAR* text) { return text != nullptr ? text : u""; }
