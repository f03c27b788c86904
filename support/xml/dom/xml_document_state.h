#pragma once

// The document state of one store object, shared by its root and typed
// halves: the document, the navigation position, the last selection, the
// result of the last library call that records one, and the schemas.
#include <memory>

#include "platform/windows.h"
#include "support/xml/dom/xml_document.h"

namespace xmldom {
class XmlSchemaCollection;
}

// A saved position: context, current node and selection, each holding its
// own reference (and with it the document).
struct XmlStoreContext {
    xmldom::XmlNodeRef context;
    xmldom::XmlNodeRef current;
    xmldom::XmlSelectionPtr selection;
};

namespace xmldom {

struct XmlDocumentState {
    XmlDocumentState();
    ~XmlDocumentState();

    XmlDocumentPtr document;
    XmlNodeRef context;
    XmlNodeRef current;
    XmlSelectionPtr selection;
    HRESULT lastResult = S_OK;
    std::unique_ptr<XmlSchemaCollection> schemas;

    XmlDocumentState(const XmlDocumentState&) = delete;
    XmlDocumentState& operator=(const XmlDocumentState&) = delete;
};

}  // namespace xmldom
