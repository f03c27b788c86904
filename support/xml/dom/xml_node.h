#pragma once

// Read-only questions about nodes, answered as the store's DOM answers them
// (see support/xml/xml_store.h for the rules).
//
// Only these node kinds ever stand in a store's tree or in a selection:
// document, element, attribute, text, CDATA section, comment, processing
// instruction. A document type declaration is not a node of the tree, and
// entity references are expanded when a file is loaded.
#include <libxml/tree.h>

#include <optional>
#include <string>
#include <string_view>

namespace xmldom {

bool IsStoreNode(xmlNodePtr node);

// "#document", "#text", "#cdata-section", "#comment", the target of a
// processing instruction, the qualified name of an element or attribute.
std::u16string NodeName(xmlNodePtr node);

// Element and document: the text and CDATA content of every descendant in
// document order (comments and processing instructions add nothing);
// attribute: its value; text, CDATA, comment, processing instruction: their
// content. Always trimmed of XML white space at both ends.
std::u16string NodeText(xmlNodePtr node);

// The parent as the DOM sees it: none for the document and for an attribute
// (whose owner element is not its parent); the attribute for an attribute's
// text.
xmlNodePtr ParentOf(xmlNodePtr node);
xmlNodePtr FirstChildOf(xmlNodePtr node);
// None for an attribute (attributes are not siblings of anything).
xmlNodePtr NextSiblingOf(xmlNodePtr node);

xmlDocPtr DocumentOf(xmlNodePtr node);
xmlNodePtr DocumentElementOf(xmlDocPtr document);

// The attribute of an element by qualified name, or null.
xmlAttrPtr FindAttribute(xmlNodePtr element, std::u16string_view qualifiedName);
// An attribute's value by qualified name, namespace declarations ("xmlns",
// "xmlns:p") included; none when absent or when the node is not an element.
std::optional<std::u16string> AttributeValue(xmlNodePtr element, std::u16string_view qualifiedName);

}  // namespace xmldom
