#include "driver/common/xml_resources.h"

#include <cstring>

bool GetXMLfromResources(HMODULE module, BSTR* pstrOut, unsigned id)
{
    if (pstrOut == nullptr) return false;
    HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(id), u"XML");
    if (found == nullptr) return false;
    HGLOBAL loaded = LoadResource(module, found);
    const DWORD size = SizeofResource(module, found);
    const auto* bytes = static_cast<const unsigned char*>(LockResource(loaded));
    if (bytes == nullptr || size < 2) return false;
    if (bytes[0] != 0xFF || bytes[1] != 0xFE) return false;
    // The text after the mark, in a zero-filled block of the resource's size.
    const UINT chars = (size - 2) / sizeof(WCHAR);
    BSTR text = SysAllocStringLen(nullptr, size / sizeof(WCHAR));
    if (text == nullptr) return false;
    std::memcpy(text, bytes + 2, static_cast<size_t>(chars) * sizeof(WCHAR));
    BSTR exact = SysAllocString(text);  // up to the first zero, as the text reads
    SysFreeString(text);
    if (exact == nullptr) return false;
    *pstrOut = exact;
    return true;
}

HMODULE DriverModuleHandle() { return ThisModuleHandle(); }
