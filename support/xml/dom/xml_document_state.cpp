/*
 * Defines the constructor and destructor where XmlSchemaCollection is complete, as its unique_ptr
 * requires.
 */
#include "support/xml/dom/xml_document_state.h"

#include "support/xml/dom/xml_schema_collection.h"

namespace xmldom {

XmlDocumentState::XmlDocumentState() = default;
XmlDocumentState::~XmlDocumentState() = default;

}  // namespace xmldom
