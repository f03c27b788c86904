#pragma once

// The part of every XML store that the root and the typed halves share: the
// logging methods with their per-object state, and the document state. A
// store has one of it, built first by the most derived class.
#include <string>

#include "support/logging/log_client.h"
#include "support/xml/dom/xml_document_state.h"
#include "support/xml/xml_store_root.h"

namespace xmldom {
class XmlErrorCapture;
}

class MSXML6Root : public virtual XmlStoreRoot {
    J82_LOG_CLIENT_METHODS(u"MSXML6Root")

public:
    ~MSXML6Root() override;

protected:
    MSXML6Root();

    // Selects the first node of a path as context and current node
    // (MSXML6StoreBase::SelectPath).
    virtual bool SelectPath(const WCHAR* path) = 0;

    // The parse-error report: "Parse error in line %d: %s\n" with the line
    // and reason of the first error, at level 1 under the store's feature
    // name, only when the feature level has bit 1 and a back end exists.
    void ReportParseError(const xmldom::XmlErrorCapture& capture);
    // "Parse error in %s: %s\n" with a source and a description, the same way.
    void ReportSourceError(const std::u16string& source, const std::u16string& description);
    // Sends what the library reported during an operation to the log, under
    // the operation's name: errors at level 1, warnings at level 2.
    void LogLibraryMessages(const WCHAR* operation, const xmldom::XmlErrorCapture& capture);
    // Makes a freshly parsed document (or its absence) the store's document:
    // records the result, reports a parse error or the library's messages
    // under the operation's name. The store owns the document afterwards.
    bool AdoptParsedDocument(struct _xmlDoc* document, const WCHAR* operation, const xmldom::XmlErrorCapture& capture);

    xmldom::XmlDocumentState m_state;
};
