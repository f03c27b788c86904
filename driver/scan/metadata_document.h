#pragma once

// Writing a chunk's metadata document: the template it starts from and the
// small edits made to it. Paths are relative to the document element, where
// the store's context stays between edits.
#include <cstdint>
#include <string>

#include "support/xml/xml_store.h"

// Loads the template (XML resource 120 of this library) into the store and
// places its context on the document element. False, with the writer's
// failure text, when the resource cannot be read or parsed.
bool LoadMetadataTemplate(MSXML6StoreBSTR& metadata, std::u16string& failure);

// Sets the text of the node the path selects to the decimal number (values
// past the range of int are written as they are).
bool SetNumber(MSXML6StoreBSTR& metadata, const WCHAR* path, std::uint64_t value);

// Appends an element with the text (none when empty) to the document
// element; the context is the document element again afterwards. False when
// the element could not be added or its text set.
bool AppendToRoot(MSXML6StoreBSTR& metadata, const WCHAR* name, const std::u16string& text);

// Removes the node the path selects; the context is the document element
// again afterwards.
bool RemoveNode(MSXML6StoreBSTR& metadata, const WCHAR* path);

// The document's text as a new COM string (null when it cannot be had).
BSTR MetadataText(MSXML6StoreBSTR& metadata);
