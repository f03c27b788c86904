#pragma once

// The XML text of nodes and documents. Markup characters of text are
// escaped; nothing is indented; empty elements are written as <a/>.
#include <libxml/tree.h>

#include <optional>
#include <string>

namespace xmldom {

// The XML of one node as the DOM's xml property gives it: an element with its
// subtree, an attribute as name="value", a document without an XML
// declaration. None when it cannot be written.
std::optional<std::u16string> NodeXml(xmlNodePtr node);

// A whole document as a file's bytes: UTF-8 with an XML declaration.
std::optional<std::string> DocumentFileBytes(xmlDocPtr document);

}  // namespace xmldom
