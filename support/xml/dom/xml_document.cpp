#include "support/xml/dom/xml_document.h"

#include <libxml/tree.h>

namespace xmldom {

XmlDocumentHolder::XmlDocumentHolder(xmlDocPtr document) : m_document(document) {}

XmlDocumentHolder::~XmlDocumentHolder()
{
    // The XPath context points at the document: it goes first.
    m_xpath.Release();
    // Unlinked nodes still name the document (and its dictionary): free
    // them first.
    for (xmlNodePtr node : m_unlinked) xmlFreeNode(node);
    if (m_document != nullptr) xmlFreeDoc(m_document);
}

xmlNodePtr XmlDocumentHolder::DocumentNode() const { return reinterpret_cast<xmlNodePtr>(m_document); }

void XmlDocumentHolder::KeepUnlinked(xmlNodePtr subtree)
{
    if (subtree == nullptr) return;
    try {
        m_unlinked.push_back(subtree);
    } catch (...) {
        // Without room to keep it, the subtree is left to leak rather than
        // freed under a position that may still point into it.
    }
}

}  // namespace xmldom
