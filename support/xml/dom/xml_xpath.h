#pragma once

// XPath 1.0 selection over a store's tree.
#include <libxml/tree.h>

#include <optional>
#include <string_view>
#include <vector>

#include "support/xml/dom/xml_document.h"

namespace xmldom {

// The nodes that the expression selects from the context node, a node of
// the holder's document, in document order (only the node kinds of a
// store's tree; namespace nodes are left out). None when the expression is
// invalid or its value is not a node set, or when the node is not of that
// document; the library's messages go to the caller's capture. The query
// runs in the document's own XPath context.
std::optional<std::vector<xmlNodePtr>> SelectNodes(XmlDocumentHolder& holder, xmlNodePtr context,
                                                   std::u16string_view path);

// Whether an expression is an absolute location path: its first character
// after blanks is "/".
bool IsAbsolutePath(std::u16string_view path);

}  // namespace xmldom
