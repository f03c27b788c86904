/*
 * Parses a settings document into a store, selects one element in it, and converts DWORDs to and
 * from raw bytes. LoadSupportedElement has to return Loaded before ElementAttribute is used,
 * because the attribute is read at the context it selected.
 */
#include "driver/panel/supported_element.h"

#include <cstring>

SupportedElementLoad LoadSupportedElement(BSTR supported, const WCHAR* path, MSXML6StoreSTL& store)
{
    if (supported == nullptr) return SupportedElementLoad::NoDocument;
    const bool parsed = store.ParseXML(supported);
    // Freed before the parse result is looked at, so both outcomes release the text.
    SysFreeString(supported);
    if (!parsed) return SupportedElementLoad::NotParsable;
    if (path == nullptr || !store.SetContext(path)) return SupportedElementLoad::NoContext;
    return SupportedElementLoad::Loaded;
}

std::optional<std::u16string> ElementAttribute(MSXML6StoreSTL& store, const WCHAR* name)
{
    std::u16string value;
    if (!store.GetAttribute(name, value)) return std::nullopt;
    return value;
}

const WCHAR* PathForLog(const WCHAR* path) { return path != nullptr ? path : u"(null)"; }

void StoreDwordAt(void* p, DWORD value)
{
    BYTE bytes[4];
    // 0x12345678 is stored as 78 56 34 12; copying bytes also lets p be unaligned.
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<BYTE>((value >> (8 * i)) & 0xFF);
    std::memcpy(p, bytes, sizeof bytes);
}

DWORD LoadDwordAt(const void* p)
{
    BYTE bytes[4];
    std::memcpy(bytes, p, sizeof bytes);
    DWORD value = 0;
    for (int i = 0; i < 4; ++i) value |= static_cast<DWORD>(bytes[i]) << (8 * i);
    return value;
}
