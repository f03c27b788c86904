#pragma once

// The requests the export layer answers itself.
#include <string>

#include "driver/scanner_lld.h"
#include "platform/windows.h"

// The scheme and host of the maker's schema site, in front of every namespace.
inline constexpr const char16_t* kSchemaSitePrefix = u"http://www.lumexa.com";

DWORD GetScanners(BSTR* pstrXMLOut);
DWORD GetNamespaceList(BSTR* pstrXMLOut);
DWORD GetSchema(const WCHAR* strXMLIn, BSTR* pstrXMLOut);
DWORD OpenLLDInstance(const WCHAR* strXMLIn, void* pvBufOut, size_t* pstSizeOut, CScannerLLD*& pLLD);
DWORD CloseLLDInstance(CScannerLLD*& pLLD);
