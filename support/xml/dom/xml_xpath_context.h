#pragma once

// The XPath evaluation context of one document: made on the first query,
// kept for the document's further queries and freed with the document.
// Making a context registers every core function in a new table, which
// costs about as much as a short query itself.
//
// Each query starts from what a new context holds: the document, the
// context node given, no context size or position, no recursion depth, no
// error, no namespace list of an earlier walk. No variables, namespace
// prefixes or error handlers are ever registered on it, so the library's
// messages go to the handlers of the calling thread, as with a context made
// for the query. The context belongs to its document and is used under the
// same rule: one thread at a time.
struct _xmlDoc;
struct _xmlNode;
struct _xmlXPathContext;

namespace xmldom {

class XmlXPathContext {
public:
    XmlXPathContext() = default;
    ~XmlXPathContext();

    // The context for one query of `document` from `node`; null when none
    // could be made.
    _xmlXPathContext* ForQuery(_xmlDoc* document, _xmlNode* node);
    // Frees the context (before its document goes).
    void Release();

    XmlXPathContext(const XmlXPathContext&) = delete;
    XmlXPathContext& operator=(const XmlXPathContext&) = delete;

private:
    _xmlXPathContext* m_context = nullptr;
};

}  // namespace xmldom
