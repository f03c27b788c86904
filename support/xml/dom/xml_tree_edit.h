#pragma once

// Changes to a store's tree. Nothing here frees a node that was in the tree:
// what comes out is kept by the document's holder (see xml_document.h), so
// positions that still point at it stay valid. Nodes are linked by hand,
// never through the library's helpers that merge adjacent text nodes (and
// free one of them).
#include <libxml/tree.h>

#include <string_view>

#include "support/xml/dom/xml_document.h"

namespace xmldom {

// Whether parent may take child as a child, replacing `replaced` (one of
// its children) when given: a document takes one element and any comments
// and processing instructions; an element takes elements, text, CDATA,
// comments and processing instructions; an attribute takes text.
bool MayHoldChild(xmlNodePtr parent, xmlNodePtr child, xmlNodePtr replaced = nullptr);

void LinkLastChild(xmlNodePtr parent, xmlNodePtr child);
// Puts replacement where old stands and unlinks old.
void LinkInPlaceOf(xmlNodePtr old, xmlNodePtr replacement);
// Unlinks a node (or attribute) and hands it to the holder.
void RemoveFromTree(XmlDocumentHolder& holder, xmlNodePtr node);

// A valid qualified name for an element or attribute.
bool IsValidQualifiedName(std::u16string_view name);

// Creates an element of that qualified name in that namespace (empty: none)
// and appends it as the last child of parent. Null when the name is not a
// valid name, a prefix has no namespace, or parent may not take it.
xmlNodePtr AppendNewElement(xmlNodePtr parent, std::u16string_view qualifiedName, std::u16string_view namespaceUri);

// A deep copy of source made for document target; null for a document.
xmlNodePtr CloneInto(xmlDocPtr target, xmlNodePtr source);

// The node's text := value, as plain text (no markup, no entity
// references). An element or attribute gets its children replaced by one
// text node (none for an empty value); a text, CDATA, comment or processing
// instruction gets its content. False for a document.
bool SetNodeText(XmlDocumentHolder& holder, xmlNodePtr node, std::u16string_view value);

// Sets or adds an attribute of an element; false for an invalid name, a
// namespace declaration or a node that is not an element.
bool SetAttributeText(XmlDocumentHolder& holder, xmlNodePtr element, std::u16string_view qualifiedName,
                      std::u16string_view value);
// Removes an attribute; false when the element has none of that name.
bool RemoveAttribute(XmlDocumentHolder& holder, xmlNodePtr element, std::u16string_view qualifiedName);

}  // namespace xmldom
