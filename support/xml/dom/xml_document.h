#pragma once

// Shared ownership of one parsed or built document. Every position that
// points into the document (a store's context and current node, a
// selection, a saved context) holds the document, so a node stays valid as
// long as something points at it: a subtree taken out of the tree is kept
// with the document and freed with it, never before. The holder also keeps
// the document's XPath context (xml_xpath_context.h).
#include <memory>
#include <vector>

#include "support/xml/dom/xml_xpath_context.h"

struct _xmlDoc;
struct _xmlNode;

namespace xmldom {

class XmlDocumentHolder {
public:
    // Takes the document over.
    explicit XmlDocumentHolder(_xmlDoc* document);
    ~XmlDocumentHolder();

    _xmlDoc* Document() const { return m_document; }
    // The document node seen as a node.
    _xmlNode* DocumentNode() const;
    // Keeps a subtree (or an attribute) that was unlinked from the tree
    // until the document goes.
    void KeepUnlinked(_xmlNode* subtree);
    // The context the document's queries are evaluated in.
    XmlXPathContext& XPathContext() { return m_xpath; }

    XmlDocumentHolder(const XmlDocumentHolder&) = delete;
    XmlDocumentHolder& operator=(const XmlDocumentHolder&) = delete;

private:
    _xmlDoc* m_document;
    std::vector<_xmlNode*> m_unlinked;
    XmlXPathContext m_xpath;
};

using XmlDocumentPtr = std::shared_ptr<XmlDocumentHolder>;

// A node together with the document that keeps it alive.
struct XmlNodeRef {
    XmlDocumentPtr document;
    _xmlNode* node = nullptr;

    explicit operator bool() const { return node != nullptr; }
    void Reset()
    {
        node = nullptr;
        document.reset();
    }
};

// The nodes of one selection in document order, and how far the store has
// walked them.
struct XmlSelection {
    XmlDocumentPtr document;
    std::vector<_xmlNode*> nodes;
    size_t next = 0;

    // The next node, or null when the list is done.
    _xmlNode* NextNode() { return next < nodes.size() ? nodes[next++] : nullptr; }
};

using XmlSelectionPtr = std::shared_ptr<XmlSelection>;

}  // namespace xmldom
