#pragma once

// A collection of XML schemas keyed by target namespace, as a schema cache
// keeps them: adding a schema checks that its target namespace is the one it
// is added under and compiles it at once; a schema added again under the
// same namespace replaces the earlier one. A document is validated against
// the schema of its document element's namespace.
//
// A schema never brings in other schema documents: an import is taken
// without its location, and an include or redefine is refused, so that
// nothing is read from files or the network. Each schema is compiled on its
// own.
#include <libxml/tree.h>
#include <libxml/xmlschemas.h>

#include <string>
#include <string_view>
#include <vector>

#include "support/xml/dom/xml_error_capture.h"

namespace xmldom {

class XmlSchemaCollection {
public:
    XmlSchemaCollection() = default;
    ~XmlSchemaCollection();

    // Takes the parsed schema document over in every case. False with the
    // reason in description when it is not a schema for that namespace.
    bool Add(std::u16string_view targetNamespace, xmlDocPtr schemaDocument, std::u16string& description);

    // False when the document has no document element, no schema is held for
    // its namespace, or it is not valid; the reason goes to the capture.
    bool Validate(xmlDocPtr document, XmlErrorCapture& capture);

    XmlSchemaCollection(const XmlSchemaCollection&) = delete;
    XmlSchemaCollection& operator=(const XmlSchemaCollection&) = delete;

private:
    struct Entry {
        std::u16string targetNamespace;
        xmlDocPtr document;  // the compiled schema may point into it
        xmlSchemaPtr schema;
    };

    static void Free(Entry& entry);

    std::vector<Entry> m_entries;
};

}  // namespace xmldom
