#pragma once

// Parsing into a new document, with the DOM's view of the result:
// - white-space-only text nodes are dropped, except under xml:space="preserve";
// - nothing is ever fetched: no external entity, no external DTD subset, no
//   network;
// - a document type declaration is refused in text and accepted in files,
//   whose internal entities are then expanded in place (within a budget that
//   stops entity bombs).
// What the library reports goes to the capture; the first error there says
// why a parse failed.
#include <libxml/tree.h>

#include <string>
#include <string_view>

#include "support/xml/dom/xml_error_capture.h"

namespace xmldom {

// Wide text: converted to UTF-8 and parsed as that whatever its encoding
// declaration says; a leading U+FEFF is dropped. Null when it does not
// parse.
xmlDocPtr ParseXmlText(std::u16string_view text, XmlErrorCapture& capture);

// The bytes of a file; their encoding is found from the byte-order mark and
// the declaration.
xmlDocPtr ParseXmlFileBytes(const std::string& bytes, XmlErrorCapture& capture);

}  // namespace xmldom
