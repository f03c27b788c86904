#pragma once

// The supported-settings document in a store of its own, positioned on the
// element a request names by an XPath, and the attributes read there.
#include <optional>
#include <string>

#include "platform/windows.h"
#include "support/xml/xml_store.h"

enum class SupportedElementLoad : std::uint8_t { Loaded, NoDocument, NotParsable, NoContext };

// Takes the document text (frees it) and selects the path (null selects
// nothing).
SupportedElementLoad LoadSupportedElement(BSTR supported, const WCHAR* path, MSXML6StoreSTL& store);

// The attribute at the store's context; no value when it is missing.
std::optional<std::u16string> ElementAttribute(MSXML6StoreSTL& store, const WCHAR* name);

// The caller's text for a log line: "(null)" for a null pointer.
const WCHAR* PathForLog(const WCHAR* path);

// A DWORD in host order (low byte first) at p.
void StoreDwordAt(void* p, DWORD value);
DWORD LoadDwordAt(const void* p);
