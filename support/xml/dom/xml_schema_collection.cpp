/*
 * Keeps compiled XML schemas by target namespace and validates documents against them. Add takes a
 * parsed schema through its checks in order: root element, declared namespace, references to other
 * schema documents, then compilation; only one that passes them all reaches m_entries. Entry has
 * no cleanup of its own, so the failing paths in Add call Free, and the destructor frees what the
 * list still holds. Validate picks the entry by the namespace of the document element and reports
 * into the caller's capture.
 */
#include "support/xml/dom/xml_schema_collection.h"

#include "support/xml/dom/xml_node.h"
#include "support/xml/dom/xml_text.h"

namespace xmldom {

namespace {

const xmlChar kSchemaNamespace[] = "http://www.w3.org/2001/XMLSchema";

bool IsSchemaElement(xmlNodePtr node, const char* localName)
{
    // The namespace URI decides, not the prefix: xs:schema and xsd:schema both pass when bound to
    // it, while an element in no namespace has a null ns and fails.
    return node->type == XML_ELEMENT_NODE && node->ns != nullptr && xmlStrEqual(node->ns->href, kSchemaNamespace) &&
           xmlStrEqual(node->name, BAD_CAST localName);
}

std::u16string TargetNamespaceOf(xmlNodePtr schema)
{
    xmlChar* value = xmlGetNoNsProp(schema, BAD_CAST "targetNamespace");
    std::u16string out = FromUtf8(value);
    xmlFree(value);
    return out;
}

// Takes the locations off imports; false (with the reason) for a reference
// that would make the schema read another document.
bool KeepSchemaSelfContained(xmlNodePtr schema, std::u16string& description)
{
    // Direct children are enough, since XML Schema allows these references only at the top level.
    // The tree is edited before compilation because the schema parser follows the locations it
    // finds.
    for (xmlNodePtr child = schema->children; child != nullptr; child = child->next) {
        if (IsSchemaElement(child, "include") || IsSchemaElement(child, "redefine") ||
            IsSchemaElement(child, "override")) {
            xmlChar* location = xmlGetNoNsProp(child, BAD_CAST "schemaLocation");
            description = u"The schema refers to the schema document '" + FromUtf8(location) +
                          u"'; schema documents are not loaded.";
            xmlFree(location);
            return false;
        }
        if (IsSchemaElement(child, "import")) {
            if (xmlAttrPtr location = xmlHasNsProp(child, BAD_CAST "schemaLocation", nullptr)) {
                xmlRemoveProp(location);
            }
        }
    }
    return true;
}

}  // namespace

XmlSchemaCollection::~XmlSchemaCollection()
{
    for (Entry& entry : m_entries) Free(entry);
}

void XmlSchemaCollection::Free(Entry& entry)
{
    // The schema goes before the document, whose nodes it may still point at.
    if (entry.schema != nullptr) xmlSchemaFree(entry.schema);
    if (entry.document != nullptr) xmlFreeDoc(entry.document);
    entry.schema = nullptr;
    entry.document = nullptr;
}

bool XmlSchemaCollection::Add(std::u16string_view targetNamespace, xmlDocPtr schemaDocument,
                              std::u16string& description)
{
    Entry entry{std::u16string(targetNamespace), schemaDocument, nullptr};
    xmlNodePtr root = DocumentElementOf(schemaDocument);
    if (root == nullptr || !IsSchemaElement(root, "schema")) {
        description = u"The document is not an XML schema.";
        Free(entry);
        return false;
    }
    const std::u16string declared = TargetNamespaceOf(root);
    if (declared != targetNamespace) {
        description = u"The namespace '" + entry.targetNamespace + u"' does not match the target namespace '" +
                      declared + u"' of the schema.";
        Free(entry);
        return false;
    }
    if (!KeepSchemaSelfContained(root, description)) {
        Free(entry);
        return false;
    }
    XmlErrorCapture compile;
    // Without a parser context entry.schema stays null and the capture stays empty, so the general
    // message below is used.
    if (xmlSchemaParserCtxtPtr parser = xmlSchemaNewDocParserCtxt(schemaDocument)) {
        xmlSchemaSetParserStructuredErrors(parser, &XmlErrorCapture::OnStructuredError, &compile);
        entry.schema = xmlSchemaParse(parser);
        xmlSchemaFreeParserCtxt(parser);
    }
    if (entry.schema == nullptr) {
        const XmlIssue* issue = compile.FirstError();
        description = issue != nullptr && !issue->message.empty() ? issue->message
                                                                  : u"The schema could not be compiled.";
        Free(entry);
        return false;
    }
    for (Entry& held : m_entries) {
        if (held.targetNamespace == entry.targetNamespace) {
            // Reached only after a successful compile, so a failed Add leaves the earlier schema
            // in use. The assignment copies the pointers, and the list owns them from then on.
            Free(held);
            held = entry;
            return true;
        }
    }
    try {
        m_entries.push_back(entry);
    } catch (...) {
        Free(entry);
        description = u"Out of memory.";
        return false;
    }
    return true;
}

bool XmlSchemaCollection::Validate(xmlDocPtr document, XmlErrorCapture& capture)
{
    xmlNodePtr root = DocumentElementOf(document);
    if (root == nullptr) {
        capture.AddFirst(0, u"The document has no document element to validate.");
        return false;
    }
    const std::u16string ns = root->ns != nullptr ? FromUtf8(root->ns->href) : std::u16string();
    const Entry* found = nullptr;
    for (const Entry& held : m_entries) {
        // Add replaces an entry of the same namespace, so at most one can match and the loop need
        // not stop early. A root in no namespace matches a schema without targetNamespace.
        if (held.targetNamespace == ns) found = &held;
    }
    if (found == nullptr) {
        capture.AddFirst(xmlGetLineNo(root) > 0 ? static_cast<int>(xmlGetLineNo(root)) : 0,
                         u"No schema is held for the namespace '" + ns + u"' of the document element.");
        return false;
    }
    xmlSchemaValidCtxtPtr validator = xmlSchemaNewValidCtxt(found->schema);
    if (validator == nullptr) {
        capture.AddFirst(0, u"Out of memory.");
        return false;
    }
    xmlSchemaSetValidStructuredErrors(validator, &XmlErrorCapture::OnStructuredError, &capture);
    const int result = xmlSchemaValidateDoc(validator, document);
    xmlSchemaFreeValidCtxt(validator);
    // xmlSchemaValidateDoc returns 0 for a valid document, a positive code for an invalid one and
    // -1 for an internal failure. This gives the caller a reason even when the library reported
    // none.
    if (result != 0 && capture.FirstError() == nullptr) capture.AddFirst(0, u"The document is not valid.");
    return result == 0;
}

}  // namespace xmldom
