#pragma once

// The XML documents the driver library carries as resources.
#include "platform/windows.h"

constexpr unsigned IDR_XML_SUPPORTED_SETTINGS = 110;
constexpr unsigned IDR_XML_METADATA_TEMPLATE = 120;

// The resource of type "XML" with the given id in the module as a new COM
// string. The resource must start with the byte-order mark, which is dropped.
bool GetXMLfromResources(HMODULE module, BSTR* pstrOut, unsigned id);

// This library's module handle.
HMODULE DriverModuleHandle();
